/*
 * Holds a node's attributes in the order they were first set, and owns its children, so pointers
 * handed out by the child methods last only while the parent keeps those nodes.
 */
#include "trecdef/xml.h"

#include "trecdef/terror.h"
#include "trecdef/tmess.h"

namespace ORVIDA
{

XMLNode::XMLNode(const std::string &name) : mName(name) {}

XMLNode::~XMLNode() = default;

std::string XMLNode::attr(const std::string &name) const
{
    for (const auto &a : mAttrs)
        if (a.first == name) return a.second;
    // An absent attribute reads the same as one set to an empty string.
    return "";
}

XMLNode *XMLNode::setAttr(const std::string &name, const std::string &val)
{
    for (auto &a : mAttrs)
        if (a.first == name) {
            a.second = val;
            return this;
        }
    mAttrs.emplace_back(name, val);
    return this;
}

void XMLNode::attrList(std::vector<std::string> &list) const
{
    list.clear();
    for (const auto &a : mAttrs)
        list.push_back(a.first);
}

XMLNode *XMLNode::childGet(unsigned id) const
{
    if (id >= mChildren.size()) throw TError("XMLNode", Mess->I18N("Child %u is not present."), id);
    return mChildren[id].get();
}

XMLNode *XMLNode::childAdd(const std::string &name)
{
    return childIns(-1, name);
}

XMLNode *XMLNode::childAdd(XMLNode *node)
{
    if (!node) return nullptr;
    // Ownership passes to this node, so the caller must not delete it or add it to another.
    mChildren.emplace_back(node);
    return node;
}

XMLNode *XMLNode::childIns(int pos, const std::string &name)
{
    auto node = std::make_unique<XMLNode>(name);
    XMLNode *ret = node.get();
    // With three children, 1 makes the new node second, while -1 or 3 appends it.
    if (pos < 0 || static_cast<size_t>(pos) >= mChildren.size())
        mChildren.push_back(std::move(node));
    else
        mChildren.insert(mChildren.begin() + pos, std::move(node));
    return ret;
}

} // namespace ORVIDA

#ifndef ORVIDA_XML_H
#define ORVIDA_XML_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ORVIDA
{

// An element of the control interface's tree: a name, attributes in the order they were first
// set, and owned children.
class XMLNode
{
public:
    explicit XMLNode(const std::string &name = "");
    ~XMLNode();

    XMLNode(const XMLNode &) = delete;
    XMLNode &operator=(const XMLNode &) = delete;

    const std::string &name() const { return mName; }

    // The attribute's value, the empty text when it is absent.
    std::string attr(const std::string &name) const;
    // Sets a value, keeping the attribute's place when it is present already.
    XMLNode *setAttr(const std::string &name, const std::string &val);
    void attrList(std::vector<std::string> &list) const;

    unsigned childSize() const { return static_cast<unsigned>(mChildren.size()); }
    XMLNode *childGet(unsigned id) const; // throws on a bad index
    XMLNode *childAdd(const std::string &name = "");
    XMLNode *childAdd(XMLNode *node); // takes ownership; NULL is ignored
    // Inserts at `pos`; a negative position or one past the end appends.
    XMLNode *childIns(int pos, const std::string &name = "");

private:
    std::string mName;
    std::vector<std::pair<std::string, std::string>> mAttrs;
    std::vector<std::unique_ptr<XMLNode>> mChildren;
};

} // namespace ORVIDA

#endif

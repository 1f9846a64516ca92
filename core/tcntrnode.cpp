/*
 * Builds one node of the control interface's tree under a given parent, with fixed attributes
 * first and the caller's own pairs after them.
 */
#include "trecdef/tcntrnode.h"

#include "cnumber.h"

#include <cstdarg>

namespace ORVIDA
{

namespace
{
std::string str(const char *s)
{
    return s ? s : "";
}
} // namespace

XMLNode *TCntrNode::ctrMkNode(const char *tag, XMLNode *nd, int pos, const char *path,
                              const std::string &dscr, int perm, const char *user, const char *grp,
                              int nAttr, ...)
{
    if (!nd) return nullptr;

    std::string sPath = str(path);
    size_t slash = sPath.rfind('/');
    const std::string acs = longText(static_cast<unsigned>(perm), 8);

    XMLNode *obj = nd->childIns(pos, str(tag));
    // The id is the last part of the path: "/a/b" gives "b".
    obj->setAttr("id", slash == std::string::npos ? sPath : sPath.substr(slash + 1))
        ->setAttr("dscr", dscr)
        ->setAttr("acs", acs)
        ->setAttr("own", str(user))
        ->setAttr("grp", str(grp));

    va_list ap;
    va_start(ap, nAttr);
    // nAttr counts pairs, not arguments. Both pointers are read even when the name is null, so
    // that the next pair stays aligned.
    for (int i = 0; i < nAttr; ++i) {
        const char *name = va_arg(ap, const char *);
        const char *val = va_arg(ap, const char *);
        if (name) obj->setAttr(name, str(val));
    }
    va_end(ap);

    return obj;
}

} // namespace ORVIDA

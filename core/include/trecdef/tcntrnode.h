#ifndef ORVIDA_TCNTRNODE_H
#define ORVIDA_TCNTRNODE_H

#include <string>

#include "trecdef/xml.h"

namespace ORVIDA
{

// The part of the control-interface node that the record schema uses.
class TCntrNode
{
public:
    // Makes a child `tag` of `nd` at `pos` (appended when negative or past the end) with the
    // attributes "id" (the path's last element), "dscr", "acs" (octal), "own", "grp" and then
    // `nAttr` name/value pairs of C strings. NULL when there is no parent.
    static XMLNode *ctrMkNode(const char *tag, XMLNode *nd, int pos, const char *path,
                              const std::string &dscr, int perm = 0444, const char *user = "root",
                              const char *grp = "root", int nAttr = 0, ...);
};

} // namespace ORVIDA

#endif

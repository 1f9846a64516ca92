// The control-interface node of a field: made at the asked position among the parent's
// children, with "id", "dscr", "acs" (octal, without the write bits for a read-only field),
// "own", "grp", "len" and then the attributes the field's kind calls for, in that order and with
// those values.
//
// Input: type, flags, children already there, position, permission bits, then NUL-separated
// texts: name, description, path, user, group, values, names, length.
// Seeds: fuzz/seeds/trecdef_cntrnode

#include "fuzzsupport.h"

#include <trecdef/trecdef.h>

#include <cstdio>

using namespace ORVIDA;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int typeNumber = input.byte() % 8; // 2, 3 and 7 are types without a kind
    const unsigned flags = input.byte();
    const unsigned children = input.byte() % 4;
    const int pos = static_cast<int8_t>(input.byte());
    const int perm = input.raw<uint16_t>();
    const std::string name = input.text(), descr = input.text(), path = input.text(),
                      user = input.text(), group = input.text(), values = input.text(),
                      names = input.text(), length = input.text();

    TFld field(name.c_str(), descr.c_str(), static_cast<TFld::Type>(typeNumber), flags,
               length.c_str(), "", values.c_str(), names.c_str());
    XMLNode parent("parent");
    for (unsigned i = 0; i < children; ++i)
        parent.childAdd("other");
    XMLNode *node = field.cntrCmdMake(&parent, path, pos, user, group, perm);
    FUZZ_CHECK(node);
    FUZZ_CHECK(parent.childSize() == children + 1);
    const unsigned at = pos < 0 || unsigned(pos) >= children ? children : unsigned(pos);
    FUZZ_CHECK(parent.childGet(at) == node);
    FUZZ_CHECK(node->name() == "fld");

    const std::string full = path + "/" + name;
    char acs[16];
    std::snprintf(acs, sizeof acs, "%o",
                  static_cast<unsigned>((flags & TFld::ReadOnly) ? perm & ~0222 : perm));
    std::vector<std::pair<std::string, std::string>> expected{
        {"id", full.substr(full.rfind('/') + 1)},
        {"dscr", descr},
        {"acs", acs},
        {"own", user},
        {"grp", group},
        {"len", i2s(field.len())}};
    if (flags & TFld::Selective) {
        expected[5].second = "";
        expected.insert(expected.end(),
                        {{"tp", "str"},
                         {"dest", (flags & TFld::SelEditable) ? "sel_ed" : "select"},
                         {"sel_id", field.values()},
                         {"sel_list", field.selNames()}});
    } else if (typeNumber == TFld::Boolean) {
        expected.push_back({"tp", "bool"});
    } else if (typeNumber == TFld::Integer) {
        expected.push_back({"tp", (flags & TFld::IntHex)   ? "hex"
                                  : (flags & TFld::IntOct) ? "oct"
                                                           : "dec"});
    } else if (typeNumber == TFld::Real) {
        expected.push_back({"tp", "real"});
    } else if (typeNumber == TFld::String) {
        expected.push_back({"tp", "str"});
        if (flags & TFld::TextArea)
            expected.insert(expected.end(), {{"cols", "100"}, {"rows", "4"}});
    } else if (typeNumber == TFld::Opaque) {
        expected.insert(expected.end(), {{"tp", "str"}, {"cols", "100"}, {"rows", "4"}});
    }
    std::vector<std::string> attributes;
    node->attrList(attributes);
    FUZZ_CHECK(attributes.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(attributes[i] == expected[i].first);
        FUZZ_CHECK(node->attr(expected[i].first) == expected[i].second);
    }
    return 0;
}

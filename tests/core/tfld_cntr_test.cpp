/*
 * Renders fields of many types and flags into XML nodes with `cntrCmdMake` and compares the
 * attributes, order included, with a table. The type and flags decide which attributes follow the
 * common ones, and the read-only flag narrows the access rights. A second test covers the position
 * among siblings and a null parent.
 */
#include <gtest/gtest.h>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{

// The node's attributes in order, as "name=value" pairs.
std::vector<std::string> attrsOf(const XMLNode *nd)
{
    std::vector<std::string> names, ret;
    nd->attrList(names);
    for (const std::string &n : names)
        ret.push_back(n + "=" + nd->attr(n));
    return ret;
}

} // namespace

TEST(TFldCntr, NodeDescribesTheEditor)
{
    using A = std::vector<std::string>;
    struct Row {
        const char *what;
        TFld fld;
        // Octal rights as passed in. A read-only field drops the write bits 0222, so 0775 comes
        // out as "acs=555" and 0664 as "acs=444".
        int perm;
        A attrs; // after id, dscr, acs, own, grp
    } rows[] = {
        {"selective truth shows as text choice",
         TFld("b", "Bit", TFld::Boolean, TFld::Selective, "1", "", "1;0", "Yes;No"),
         0664,
         {"acs=664", "len=", "tp=str", "dest=select", "sel_id=1;0", "sel_list=Yes;No"}},
        {"editable choice",
         TFld("s", "Str", TFld::String, TFld::Selective | TFld::SelEditable, "", "", "a;b", "A"),
         0664,
         {"acs=664", "len=", "tp=str", "dest=sel_ed", "sel_id=a;b", "sel_list=A"}},
        {"hexadecimal wins over octal",
         TFld("h", "Hex", TFld::Integer, TFld::IntHex | TFld::IntOct, "8"),
         0664,
         {"acs=664", "len=8", "tp=hex"}},
        {"octal",
         TFld("o", "Oct", TFld::Integer, TFld::IntOct),
         0664,
         {"acs=664", "len=0", "tp=oct"}},
        {"range not written",
         TFld("i", "Int", TFld::Integer, 0, "5", "", "0;100"),
         0664,
         {"acs=664", "len=5", "tp=dec"}},
        {"real", TFld("r", "Real", TFld::Real, 0, "10.2"), 0664, {"acs=664", "len=10", "tp=real"}},
        {"truth", TFld("b", "Bit", TFld::Boolean, 0), 0664, {"acs=664", "len=0", "tp=bool"}},
        {"one-line text",
         TFld("s", "Str", TFld::String, 0, "20"),
         0664,
         {"acs=664", "len=20", "tp=str"}},
        {"text area",
         TFld("s", "Str", TFld::String, TFld::TextArea),
         0664,
         {"acs=664", "len=0", "tp=str", "cols=100", "rows=4"}},
        {"opaque",
         TFld("o", "Obj", TFld::Opaque, 0),
         0664,
         {"acs=664", "len=0", "tp=str", "cols=100", "rows=4"}},
        {"type 2: length only",
         TFld("x", "X", static_cast<TFld::Type>(2), 0, "3"),
         0664,
         {"acs=664", "len=3"}},
        {"read-only loses write bits",
         TFld("r", "RO", TFld::Boolean, TFld::ReadOnly),
         0664,
         {"acs=444", "len=0", "tp=bool"}},
        {"read-only keeps other bits",
         TFld("r", "RO", TFld::Boolean, TFld::ReadOnly),
         0775,
         {"acs=555", "len=0", "tp=bool"}},
    };
    for (Row &r : rows) {
        // A fresh parent for each row keeps the nodes apart; position -1 appends.
        XMLNode parent("info");
        XMLNode *nd = r.fld.cntrCmdMake(&parent, "/prm/cfg", -1, "root", "DAQ", r.perm);
        ASSERT_NE(nd, nullptr) << r.what;
        EXPECT_EQ(nd->name(), "fld") << r.what;
        // The node writes acs between dscr and own, while a row lists it first among its own
        // attributes. So the row's front is placed here, own and grp follow, and the rest comes
        // last. A row must therefore start with its acs entry, as `front()` on an empty list is
        // undefined.
        A expect{"id=" + r.fld.name(), "dscr=" + r.fld.descr()};
        expect.push_back(r.attrs.front());
        expect.push_back("own=root");
        expect.push_back("grp=DAQ");
        expect.insert(expect.end(), r.attrs.begin() + 1, r.attrs.end());
        EXPECT_EQ(attrsOf(nd), expect) << r.what;
    }
}

TEST(TFldCntr, PositionAndNoParent)
{
    TFld fld("f", "F", TFld::Integer, 0);
    XMLNode parent("info");
    parent.childAdd("a");
    // Position 0 inserts before the existing child, so "a" moves on to index 1.
    XMLNode *nd = fld.cntrCmdMake(&parent, "/p", 0, "u", "g", 0444);
    EXPECT_EQ(nd, parent.childGet(0));
    EXPECT_EQ(parent.childGet(1)->name(), "a");
    // Without a parent there is nothing to attach to, and the result is null instead of an error.
    EXPECT_EQ(fld.cntrCmdMake(nullptr, "/p", 0, "u", "g", 0444), nullptr);
}

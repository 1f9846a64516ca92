/*
 * Builds child nodes with `TCntrNode::ctrMkNode` and checks the attributes drawn from its
 * arguments, and where the node lands among the parent's children.
 */
#include <gtest/gtest.h>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

TEST(TCntrNode, MakesNodeWithAttributesInOrder)
{
    XMLNode parent("info");
    // The id is the path's part after the last slash, "NAME". The 2 counts the name and value
    // pairs that follow, so it must grow with them.
    XMLNode *nd = TCntrNode::ctrMkNode("fld", &parent, -1, "/prm/cfg/NAME", "Name", 0664, "root",
                                       "DAQ", 2, "len", "10", "tp", "str");
    ASSERT_NE(nd, nullptr);
    EXPECT_EQ(nd->name(), "fld");
    ASSERT_EQ(parent.childSize(), 1u);
    EXPECT_EQ(parent.childGet(0), nd);

    std::vector<std::string> names;
    nd->attrList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "dscr", "acs", "own", "grp", "len", "tp"}));
    EXPECT_EQ(nd->attr("id"), "NAME");
    EXPECT_EQ(nd->attr("dscr"), "Name");
    EXPECT_EQ(nd->attr("acs"), "664");
    EXPECT_EQ(nd->attr("own"), "root");
    EXPECT_EQ(nd->attr("grp"), "DAQ");
    EXPECT_EQ(nd->attr("len"), "10");
    EXPECT_EQ(nd->attr("tp"), "str");
}

TEST(TCntrNode, IdAndPosition)
{
    XMLNode parent("info");
    parent.childAdd("x");
    struct Row {
        const char *what, *path;
        int pos;
        const char *id;
        unsigned at;
    } rows[] = {
        {"path without slash", "NAME", 0, "NAME", 0},
        {"trailing slash", "/a/", -1, "", 2},
        {"past the end appends", "/a/b", 50, "b", 3},
        {"in the middle", "/c", 1, "c", 1},
    };
    // The rows share one parent, so their order matters: "x", then NAME before it, two appended at
    // 2 and 3, and the last inserted at 1.
    for (const Row &r : rows) {
        XMLNode *nd = TCntrNode::ctrMkNode("fld", &parent, r.pos, r.path, "", 0444);
        ASSERT_NE(nd, nullptr) << r.what;
        EXPECT_EQ(nd->attr("id"), r.id) << r.what;
        EXPECT_EQ(parent.childGet(r.at), nd) << r.what;
    }
    EXPECT_EQ(TCntrNode::ctrMkNode("fld", nullptr, 0, "/a", "", 0444), nullptr);
}

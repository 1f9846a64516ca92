/*
 * Checks that an XML node keeps attributes in the order they were first set, and children in order
 * through out-of-range inserts, a null child and a read past the end.
 */
#include <gtest/gtest.h>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

TEST(XMLNode, AttributesKeepTheirPlace)
{
    XMLNode nd("n");
    EXPECT_EQ(nd.setAttr("a", "1")->setAttr("b", "2")->setAttr("a", "3"), &nd);
    std::vector<std::string> names;
    nd.attrList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(nd.attr("a"), "3");
    EXPECT_EQ(nd.attr("absent"), "");
}

TEST(XMLNode, ChildrenInOrderAndOwned)
{
    XMLNode root("root");
    root.childAdd("b");
    root.childIns(0, "a");
    // Positions 99 and -1 both append: a,b grows to a,b,d and then a,b,d,e, so the insert at 2
    // puts c before d.
    root.childIns(99, "d");
    root.childIns(-1, "e");
    root.childIns(2, "c");
    // The call returns the added child, so g lands under f and root ends with six children.
    root.childAdd(new XMLNode("f"))->childAdd("g");
    EXPECT_EQ(root.childAdd(nullptr), nullptr);

    std::string order;
    for (unsigned i = 0; i < root.childSize(); ++i)
        order += root.childGet(i)->name();
    EXPECT_EQ(order, "abcdef");
    EXPECT_EQ(root.childGet(5)->childGet(0)->name(), "g");
    EXPECT_THROW(root.childGet(root.childSize()), TError);
}

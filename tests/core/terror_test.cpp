/*
 * Checks how a `TError` formats its text, and that error messages and the "Empty" placeholder go
 * through the translation object that `Mess` points to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{

// A translation that marks every text, installed for one test.
class MarkingMess : public TMess
{
public:
    // The returned pointer leads into `mBuf`, so the next call or the object's end invalidates it.
    const char *I18N(const char *mess, const char *, const char *) override
    {
        mBuf = std::string("[ru]") + mess;
        return mBuf.c_str();
    }

private:
    std::string mBuf;
};

class MessGuard
{
public:
    // `mOld` is initialised before the body overwrites `Mess`, so it holds the earlier pointer.
    explicit MessGuard(TMess *mess) : mOld(Mess) { Mess = mess; }
    ~MessGuard() { Mess = mOld; }

private:
    TMess *mOld;
};

} // namespace

TEST(TError, FormatsCategoryAndMessage)
{
    TError err("Elem", "Element '%s' is not present!", "x");
    EXPECT_EQ(err.cat, "Elem");
    EXPECT_EQ(err.mess, "Element 'x' is not present!");

    // A long argument must come through uncut, 5002 characters with the brackets.
    std::string longName(5000, 'n');
    TError big("Elem", "<%s>", longName.c_str());
    EXPECT_EQ(big.mess, "<" + longName + ">");
}

TEST(TMess, WithoutTranslationGivesTheTextItself)
{
    const char *text = "Error ID!";
    EXPECT_EQ(Mess->I18N(text), text);
}

TEST(TMess, MessagesAndEmptyPassThroughTranslation)
{
    MarkingMess marking;
    // Declared after `marking`, so it is destroyed first and `Mess` never points to a dead object.
    MessGuard guard(&marking);

    TRecDef def("d");
    try {
        def.fldId("zz");
        FAIL() << "no error";
    } catch (TError &err) {
        EXPECT_EQ(err.mess, "[ru]Element 'zz' is not present!");
    }

    TFld sel("s", "", TFld::String, TFld::Selective, "", "", "a", "");
    EXPECT_EQ(sel.selVl2Nm(std::string("a")), "[ru]Empty");

    TFld plain("p", "", TFld::String, 0);
    try {
        plain.selValS();
        FAIL() << "no error";
    } catch (TError &err) {
        EXPECT_EQ(err.cat, "Field");
        EXPECT_EQ(err.mess, "[ru]Field is not String.");
    }
}

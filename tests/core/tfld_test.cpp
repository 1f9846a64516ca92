/*
 * Exercises `TFld` from construction through copying and assignment to its type mappings. The
 * constructor parses the length, value and name texts under the rules of the type and flags, and
 * the tests read the outcome back through `values()`, `selNames()`, `lenS()` and the typed list
 * accessors. Those views differ: the texts can round numbers or leave out a reversed range that
 * the typed list still holds, so several tests look at both. Copying reproduces the whole field,
 * while assignment leaves the target's decimals and reserve text alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "testutil.h"
#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{

// Every member and list of two fields, for exact comparisons.
void expectSame(const TFld &a, const TFld &b, const std::string &what)
{
    EXPECT_EQ(a.name(), b.name()) << what;
    EXPECT_EQ(a.descr(), b.descr()) << what;
    EXPECT_EQ(a.type(), b.type()) << what;
    EXPECT_EQ(a.flg(), b.flg()) << what;
    EXPECT_EQ(a.lenS(), b.lenS()) << what;
    EXPECT_EQ(a.def(), b.def()) << what;
    EXPECT_EQ(a.reserve(), b.reserve()) << what;
    EXPECT_EQ(a.values(), b.values()) << what;
    EXPECT_EQ(a.selNames(), b.selNames()) << what;
    // `values()` writes reals with 6 digits, so 0.123456789 and 0.123457 would look alike there;
    // the typed lists expose the difference. The switch follows the type because an accessor for
    // another type throws.
    switch (a.type()) {
    case TFld::Integer:
        EXPECT_EQ(a.selValI(), b.selValI()) << what;
        break;
    case TFld::Real:
        EXPECT_EQ(a.selValR(), b.selValR()) << what;
        break;
    default:
        break;
    }
}

} // namespace

TEST(TFld, DefaultConstructed)
{
    TFld fld;
    EXPECT_EQ(fld.name(), "");
    EXPECT_EQ(fld.type(), TFld::Integer);
    EXPECT_EQ(fld.flg(), 0u);
    EXPECT_EQ(fld.lenS(), "0.0");
    EXPECT_EQ(fld.values(), "");
    // No list yet: an empty one instead of a dereference of nothing.
    EXPECT_TRUE(fld.selValI().empty());
    // The cast selects the const overload, which must cope with the missing list as well.
    EXPECT_TRUE(static_cast<const TFld &>(fld).selValI().empty());
}

TEST(TFld, ConstructionParsesLengthAndLists)
{
    // The inputs come first, then the texts expected back. `lenS` joins length and decimals with a
    // dot, so "5" returns as "5.0". Without the selective flag a number field takes its two items
    // as a range, and a text field takes none.
    struct Row {
        const char *what;
        TFld::Type type;
        unsigned flg;
        const char *len, *vals, *names;
        const char *lenS, *values, *selNames;
    } rows[] = {
        {"integer range", TFld::Integer, 0, "5", "0;100", "", "5.0", "0;100", ""},
        {"reversed range is not listed", TFld::Integer, 0, "", "100;0", "", "0.0", "", ""},
        {"range of one item", TFld::Integer, 0, "", "5", "", "0.0", "", ""},
        {"range takes items by number", TFld::Integer, 0, "", ";7", "", "0.0", "0;7", ""},
        {"selective integer", TFld::Integer, TFld::Selective, "", "1;2;3", "One;Two;Three", "0.0",
         "1;2;3", "One;Two;Three"},
        {"hexadecimal, listed decimal", TFld::Integer, TFld::Selective | TFld::IntHex, "", "10;ff",
         "", "0.0", "16;255", ""},
        {"octal", TFld::Integer, TFld::Selective | TFld::IntOct, "", "10;17", "", "0.0", "8;15",
         ""},
        {"hexadecimal wins over octal", TFld::Integer,
         TFld::Selective | TFld::IntHex | TFld::IntOct, "", "10", "", "0.0", "16", ""},
        {"hexadecimal range", TFld::Integer, TFld::IntHex, "", "0;ff", "", "0.0", "0;255", ""},
        {"unparsable number is 0", TFld::Integer, TFld::Selective, "", "x;7", "", "0.0", "0;7", ""},
        {"negative hexadecimal", TFld::Integer, TFld::Selective | TFld::IntHex, "", "-ff", "",
         "0.0", "-255", ""},
        {"text stops at an empty item", TFld::String, TFld::Selective, "", "a;;b", "x;;y", "0.0",
         "a", "x"},
        {"truth values", TFld::Boolean, TFld::Selective, "", "1;0;yes", "", "0.0", "1;0;0", ""},
        {"real range", TFld::Real, 0, "", "0.5;2", "", "0.0", "0.5;2", ""},
        {"reals listed with 6 digits", TFld::Real, TFld::Selective, "", "3.14159265;1e-7", "",
         "0.0", "3.14159;1e-07", ""},
        {"names need the selective flag", TFld::String, 0, "", "a;b", "x;y", "0.0", "", ""},
        {"opaque has no list", TFld::Opaque, TFld::Selective, "", "a;b", "x", "0.0", "", "x"},
        {"length with decimals", TFld::String, 0, "10.2", "", "", "10.2", "", ""},
        {"decimals as far as five bits reach", TFld::String, 0, "10.15", "", "", "10.15", "", ""},
        {"negative decimals", TFld::String, 0, "7.-3", "", "", "7.-3", "", ""},
        {"length without decimals", TFld::String, 0, "10.", "", "", "10.0", "", ""},
        {"unparsable length", TFld::String, 0, "abc", "", "", "0.0", "", ""},
        {"decimals alone are not read", TFld::String, 0, ".5", "", "", "0.0", "", ""},
    };
    // Default and reserve texts are the same for all rows, which shows that neither depends on the
    // type or the flags.
    for (const Row &r : rows) {
        TFld fld("f", "descr", r.type, r.flg, r.len, "def", r.vals, r.names, "res");
        EXPECT_EQ(fld.type(), r.type) << r.what;
        EXPECT_EQ(fld.lenS(), r.lenS) << r.what;
        EXPECT_EQ(fld.values(), r.values) << r.what;
        EXPECT_EQ(fld.selNames(), r.selNames) << r.what;
        EXPECT_EQ(fld.def(), "def") << r.what;
        EXPECT_EQ(fld.reserve(), "res") << r.what;
    }

    // The reversed bounds are stored as given although `values()` shows an empty text for them, so
    // an empty text does not prove an empty list.
    TFld reversed("f", "", TFld::Integer, 0, "", "", "100;0");
    EXPECT_EQ(reversed.selValI(), (std::vector<int>{100, 0}));
    // Both flags must survive storage together; 0x09 includes the 0x01 of `Selective`.
    TFld flags("f", "", TFld::String, TFld::Selective | TFld::TextArea);
    EXPECT_EQ(flags.flg(), 0x09u);

    // Texts given as NULL read as empty texts.
    TFld nulls(nullptr, nullptr, TFld::String, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(nulls.name(), "");
    EXPECT_EQ(nulls.lenS(), "0.0");
}

// Decimal numbers beyond their type are clamped to its limit, never cut to their low bits,
// wherever the field reads them.
TEST(TFld, OutOfRangeNumbersAreClamped)
{
    // The inputs are picked so that cutting would give a plausible but wrong result: 4294967296 is
    // 2^32, whose low 32 bits are 0, and the length 4294967301 would become 5. Lengths stop at 0
    // below, so "-5.2" reads as "0.2", and decimals stay within -16 to 15, the span of five signed
    // bits.
    struct Row {
        const char *what;
        TFld::Type type;
        unsigned flg;
        const char *len, *vals;
        const char *lenS, *values;
    } rows[] = {
        {"range bound beyond 32 bits", TFld::Integer, 0, "", "0;4294967296", "0.0", "0;2147483647"},
        {"range bound below 32 bits", TFld::Integer, 0, "", "-4294967296;0", "0.0",
         "-2147483648;0"},
        {"value beyond 32 bits", TFld::Integer, TFld::Selective, "", "1;99999999999;-99999999999",
         "0.0", "1;2147483647;-2147483648"},
        {"truth value that would cut to 0", TFld::Boolean, TFld::Selective, "", "4294967296", "0.0",
         "1"},
        {"real beyond double", TFld::Real, 0, "", "-1e999;1e999", "0.0",
         "-1.79769e+308;1.79769e+308"},
        {"length beyond int", TFld::String, 0, "4294967301", "", "2147483647.0", ""},
        {"negative length", TFld::String, 0, "-5.2", "", "0.2", ""},
        {"decimals above 15", TFld::String, 0, "10.20", "", "10.15", ""},
        {"decimals below -16", TFld::String, 0, "10.-99999999999", "", "10.-16", ""},
    };
    for (const Row &r : rows) {
        TFld fld("f", "", r.type, r.flg, r.len, "", r.vals);
        EXPECT_EQ(fld.lenS(), r.lenS) << r.what;
        EXPECT_EQ(fld.values(), r.values) << r.what;
    }
    TFld num("n", "", TFld::Integer, TFld::Selective, "", "", "1", "One");
    // The text is not a known name, so it is read as a number. The result type is long, yet the
    // limit is still that of a 32-bit integer.
    EXPECT_EQ(num.selNm2VlI("4294967296"), 2147483647L);
    EXPECT_EQ(TFld("l", "", TFld::String, 0, "4294967301").len(), 2147483647);
}

// Hexadecimal and octal integers are bit patterns: cut to 32 bits, so that distinct patterns stay
// distinct values with their own names, in lists and ranges alike.
TEST(TFld, HexAndOctalIntegersAreCutTo32Bits)
{
    const unsigned hex = TFld::IntHex, oct = TFld::IntOct, sel = TFld::Selective;
    // Each pattern keeps its low 32 bits and is then read as signed. Hexadecimal 123456789 loses
    // its leading 1, and 23456789 is 591751049; ffffffff is -1. The cut comes before the order of
    // a range is judged: 7fffffff;80000000 turns into 2147483647;-2147483648, which is reversed
    // and so not listed.
    struct Row {
        const char *what;
        unsigned flg;
        const char *vals, *values;
    } rows[] = {
        {"hex values at the sign bit", sel | hex, "7fffffff;80000000;ffffffff",
         "2147483647;-2147483648;-1"},
        {"octal values at the sign bit", sel | oct, "17777777777;20000000000;37777777777",
         "2147483647;-2147483648;-1"},
        {"hex beyond 32 bits keeps the low bits", sel | hex, "100000000;1ffffffff;123456789",
         "0;-1;591751049"},
        {"octal beyond 32 bits keeps the low bits", sel | oct, "40000000000;40000000001", "0;1"},
        {"hex with a prefix and a sign", sel | hex, "0x80000000;-1;-80000000",
         "-2147483648;-1;-2147483648"},
        {"hex range across the sign bit", hex, "80000000;ffffffff", "-2147483648;-1"},
        {"octal range across the sign bit", oct, "20000000000;37777777777", "-2147483648;-1"},
        {"hex range that the cut reverses", hex, "7fffffff;80000000", ""},
        {"hex wins over octal", sel | hex | oct, "ffffffff", "-1"},
        {"decimal still clamps", sel, "4294967295;-4294967296", "2147483647;-2147483648"},
    };
    for (const Row &r : rows) {
        TFld fld("f", "", TFld::Integer, r.flg, "", "", r.vals);
        EXPECT_EQ(fld.values(), r.values) << r.what;
    }

    // Every name reachable both ways.
    TFld masks("m", "", TFld::Integer, sel | hex, "", "", "7fffffff;80000000;ffffffff",
               "Max;Sign;All");
    // With clamping, 80000000 and ffffffff would both become 2147483647 and collide with "Max", so
    // a lookup by value could reach just one of the three names.
    EXPECT_EQ(masks.selNm2VlI("Max"), 2147483647L);
    EXPECT_EQ(masks.selNm2VlI("Sign"), -2147483648L);
    EXPECT_EQ(masks.selNm2VlI("All"), -1L);
    EXPECT_EQ(masks.selVl2Nm(2147483647L), "Max");
    // The lookup goes by the signed number that is stored, so the pattern 80000000 is asked for as
    // -2147483648.
    EXPECT_EQ(masks.selVl2Nm(-2147483648L), "Sign");
    EXPECT_EQ(masks.selVl2Nm(-1L), "All");
}

TEST(TFld, ListAccessorsCheckTypeAndFlags)
{
    TFld plainStr("s", "", TFld::String, 0);
    // Plain number fields hand out their range through the same accessor that serves selective
    // lists. Text and truth lists need the selective flag, and so do the names.
    TFld plainInt("i", "", TFld::Integer, 0, "", "", "0;100");
    TFld plainReal("r", "", TFld::Real, 0, "", "", "0;1");
    TFld selBool("b", "", TFld::Boolean, TFld::Selective, "", "", "1;0", "Yes;No");
    struct Row {
        const char *what;
        std::function<void()> call;
        const char *error; // "" when it succeeds
    } rows[] = {
        {"text list of a plain text field", [&] { plainStr.selValS(); },
         "Field: Field is not String."},
        {"names of a plain field", [&] { plainStr.selNm(); }, "Field: Field is not selective!"},
        {"integer list of a text field", [&] { plainStr.selValI(); },
         "Field: Field is not Integer."},
        {"real list of an integer field", [&] { plainInt.selValR(); }, "Field: Field is not Real."},
        {"truth list of a plain integer", [&] { plainInt.selValB(); },
         "Field: Field is not Boolean."},
        {"range of a plain integer", [&] { EXPECT_EQ(plainInt.selValI().size(), 2u); }, ""},
        {"range of a plain real", [&] { EXPECT_EQ(plainReal.selValR().size(), 2u); }, ""},
        {"truth list",
         [&] {
             // This check runs inside `errorOf`, so a refused access shows up as a non-empty error
             // text and a wrong list as a failure of its own.
             EXPECT_EQ(selBool.selValB(), (std::vector<bool>{true, false}));
         },
         ""},
        {"const names of a plain field", [&] { static_cast<const TFld &>(plainStr).selNm(); },
         "Field: Field is not selective!"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(errorOf(r.call), r.error) << r.what;
}

TEST(TFld, SelectiveSwitchedOnLaterHandsOutEmptyLists)
{
    // Without the selective flag the constructor drops both texts. Switching the flag on
    // afterwards does not bring them back, so the accessors pass their flag check and find empty
    // lists.
    TFld fld("s", "", TFld::String, 0, "", "", "a;b", "x;y");
    fld.setFlg(TFld::Selective);
    ASSERT_EQ(fld.flg(), 0x01u);
    EXPECT_TRUE(fld.selValS().empty());
    EXPECT_TRUE(fld.selNm().empty());
    EXPECT_EQ(fld.values(), "");
    // With no names at all the answer is the placeholder, not the value's own text.
    EXPECT_EQ(fld.selVl2Nm(std::string("a")), "Empty");

    // The handed-out lists are the field's own.
    fld.selValS().push_back("a");
    // Value and name pair by index, so a caller that extends one list has to extend the other in
    // step; here both get their entry at index 0.
    fld.selNm().push_back("Aa");
    EXPECT_EQ(fld.selVl2Nm(std::string("a")), "Aa");
}

TEST(TFld, SetFlgTakesOnlySelectionBitsWhenTheyChange)
{
    // The selection bits are 0x03. If they differ between stored and given, just those two are
    // replaced: 0x05 given 0x0C keeps its 0x04, loses 0x01 and does not take 0x08. If they agree,
    // the given value replaces everything, so 0x41 given 0x01 loses 0x40. Changing both kinds of
    // bits therefore takes two calls with the same value.
    struct Row {
        unsigned stored, given, result;
    } rows[] = {
        {0x05, 0x0C, 0x04}, // 0x01 changed: 0x08 is not taken
        {0x05, 0x0D, 0x0D}, // selection bits unchanged: taken whole
        {0x00, 0x42, 0x02}, // 0x02 counts with 0x01
        {0x03, 0x00, 0x00}, {0x41, 0x01, 0x01},
    };
    for (const Row &r : rows) {
        TFld fld("f", "", TFld::Integer, r.stored);
        fld.setFlg(r.given);
        EXPECT_EQ(fld.flg(), r.result) << std::hex << r.stored << " <- " << r.given;
    }
}

TEST(TFld, CopyKeepsValuesExactly)
{
    // These sources would be spoilt by a copy that went through the texts. Hexadecimal 10 is
    // listed as "16", and reading that again as hexadecimal would give 22; the reversed range is
    // listed as an empty text; the long real would come back as 0.123457.
    struct Row {
        const char *what;
        TFld src;
    } rows[] = {
        {"hexadecimal", TFld("h", "d", TFld::Integer, TFld::Selective | TFld::IntHex, "4", "",
                             "10;20", "a;b", "r")},
        {"octal", TFld("o", "d", TFld::Integer, TFld::Selective | TFld::IntOct, "", "", "20;7")},
        {"reversed range", TFld("i", "d", TFld::Integer, 0, "5.3", "", "100;0")},
        {"many real digits", TFld("r", "d", TFld::Real, TFld::Selective, "", "", "0.123456789")},
        {"real range", TFld("r", "d", TFld::Real, 0, "", "", "1e-9;2.000001")},
        {"truth values", TFld("b", "d", TFld::Boolean, TFld::Selective, "", "1", "1;0", "Y")},
        {"decimals and reserve", TFld("s", "d", TFld::String, 0, "10.20", "x", "", "", "res")},
    };
    for (Row &r : rows) {
        TFld copy(r.src);
        expectSame(copy, r.src, r.what);
        // The second argument replaces the name of the copy.
        TFld renamed(r.src, "other");
        EXPECT_EQ(renamed.name(), "other") << r.what;
    }

    // Fixed numbers are checked here besides the comparison with the source, which would not
    // notice a fault shared by both sides. The truth list is read directly too, as `expectSame`
    // compares it as text only.
    TFld hex("h", "", TFld::Integer, TFld::Selective | TFld::IntHex, "", "", "10");
    EXPECT_EQ(TFld(hex).selValI(), (std::vector<int>{16}));
    TFld real("r", "", TFld::Real, TFld::Selective, "", "", "0.123456789");
    EXPECT_EQ(TFld(real).selValR(), (std::vector<double>{0.123456789}));
    TFld bits("b", "", TFld::Boolean, TFld::Selective, "", "", "1;0;1");
    EXPECT_EQ(TFld(bits).selValB(), (std::vector<bool>{true, false, true}));
}

TEST(TFld, AssignmentTakesAllButDecimalsAndReserve)
{
    TFld src("src", "Source", TFld::Integer, TFld::Selective | TFld::IntHex, "8.2", "def", "10;20",
             "a;b", "srcRes");
    // The target differs from the source in type, list kind, decimals and reserve, so whatever was
    // not taken over can be told apart.
    TFld dst("dst", "Target", TFld::String, TFld::Selective, "3.5", "", "x;y", "X;Y", "dstRes");
    dst = src;
    EXPECT_EQ(dst.name(), "src");
    EXPECT_EQ(dst.descr(), "Source");
    EXPECT_EQ(dst.type(), TFld::Integer);
    EXPECT_EQ(dst.flg(), src.flg());
    EXPECT_EQ(dst.len(), 8);
    EXPECT_EQ(dst.def(), "def");
    EXPECT_EQ(dst.selValI(), (std::vector<int>{16, 32}));
    EXPECT_EQ(dst.selNm(), (std::vector<std::string>{"a", "b"}));
    // The target keeps the 5 of its own "3.5" although the length beside it is now the source's 8.
    EXPECT_EQ(dst.dec(), 5);
    EXPECT_EQ(dst.reserve(), "dstRes");
    // The field is an integer now, so its former text list must no longer be reachable.
    EXPECT_NE(errorOf([&] { dst.selValS(); }), "");
}

TEST(TFld, AssignmentAcrossTypesAndOddSources)
{
    // Each pair makes the target give up a list of one kind for a list of another kind, or for
    // none. An opaque source passes on names without values, and a plain text source has neither,
    // so the target's old entries must not linger.
    struct Row {
        const char *what;
        TFld target, source;
        const char *values, *selNames;
    } rows[] = {
        {"text list replaced by a range",
         TFld("t", "", TFld::String, TFld::Selective, "", "", "a;b"),
         TFld("s", "", TFld::Real, 0, "", "", "0.25;4"), "0.25;4", ""},
        {"range replaced by truth values", TFld("t", "", TFld::Integer, 0, "", "", "1;2"),
         TFld("s", "", TFld::Boolean, TFld::Selective, "", "", "0;1", "No;Yes"), "0;1", "No;Yes"},
        {"opaque source gives no lists",
         TFld("t", "", TFld::Integer, TFld::Selective, "", "", "1;2", "A;B"),
         TFld("s", "", TFld::Opaque, TFld::Selective, "", "", "", "N"), "", "N"},
        {"default-constructed source", TFld("t", "", TFld::Real, 0, "", "", "1;2"), TFld(), "", ""},
        {"plain text source drops the lists",
         TFld("t", "", TFld::Integer, TFld::Selective, "", "", "1;2", "A;B"),
         TFld("s", "", TFld::String, 0, "", "", "a;b", "x"), "", ""},
    };
    for (Row &r : rows) {
        r.target = r.source;
        EXPECT_EQ(r.target.type(), r.source.type()) << r.what;
        EXPECT_EQ(r.target.values(), r.values) << r.what;
        EXPECT_EQ(r.target.selNames(), r.selNames) << r.what;
    }

    // A selective source without a name list: empty lists, not an error half-way.
    TFld noNames("s", "", TFld::String, 0, "", "", "a;b");
    // Setting the flag after construction is what yields a selective field without a name list;
    // the constructor had no reason to build one.
    noNames.setFlg(TFld::Selective);
    TFld target("t", "", TFld::Integer, TFld::Selective, "", "", "1;2", "A;B");
    // An error thrown midway could leave the target with the new type and the old lists. The
    // checks below show that name and lists changed together.
    EXPECT_EQ(errorOf([&] { target = noNames; }), "");
    EXPECT_EQ(target.name(), "s");
    EXPECT_TRUE(target.selNm().empty());
    EXPECT_TRUE(target.selValS().empty());
}

TEST(TFld, SelfAssignmentLeavesFieldUnchanged)
{
    TFld fld("f", "d", TFld::Integer, TFld::Selective | TFld::IntHex, "4.2", "def", "10;ff", "a;b",
             "res");
    // Taken before the assignment, as the state to compare with; it relies on the copy constructor
    // being exact.
    TFld before(fld);
    TFld &same = fld;
    // Source and target are one object here, so an assignment that cleared the target's lists
    // before reading the source would lose them. The address check confirms that the operator
    // returns the target itself.
    EXPECT_EQ(&(fld = same), &fld);
    expectSame(fld, before, "self-assignment");
    EXPECT_EQ(fld.selNm(), before.selNm());
}

TEST(TFld, TypeAndIoTypeMapping)
{
    // Plain integers let the table hold type numbers such as 2 and 3, which map to the string
    // type. The mapping is thus not reversible for them: 2 becomes `IO::String`, and that leads
    // back to `TFld::String`.
    struct Row {
        int type;
        int io;
    } rows[] = {{TFld::Boolean, IO::Boolean},
                {TFld::Integer, IO::Integer},
                {TFld::Real, IO::Real},
                {TFld::String, IO::String},
                {TFld::Opaque, IO::Object},
                {2, IO::String},
                {3, IO::String}};
    for (const Row &r : rows) {
        TFld fld("f", "", static_cast<TFld::Type>(r.type), 0);
        EXPECT_EQ(fld.typeIO(), r.io) << "type " << r.type;
    }

    // The opposite direction also falls back to text, for numbers above and below the listed
    // types.
    struct Back {
        int io;
        TFld::Type type;
    } back[] = {{IO::Boolean, TFld::Boolean},
                {IO::Integer, TFld::Integer},
                {IO::Real, TFld::Real},
                {IO::String, TFld::String},
                {IO::Object, TFld::Opaque},
                {9, TFld::String},
                {-1, TFld::String}};
    for (const Back &b : back)
        EXPECT_EQ(TFld::type(static_cast<IO::Type>(b.io)), b.type) << "io " << b.io;
}

TEST(TFld, TypeKeepsFourSignedBits)
{
    // Four signed bits hold -8 to 7. So 2 comes back unchanged, while 9 is binary 1001, whose top
    // bit counts as -8, giving -8 + 1 = -7. A type number outside that span would not compare
    // equal after being stored.
    EXPECT_EQ(static_cast<int>(TFld("f", "", static_cast<TFld::Type>(2), 0).type()), 2);
    EXPECT_EQ(static_cast<int>(TFld("f", "", static_cast<TFld::Type>(9), 0).type()), -7);
}

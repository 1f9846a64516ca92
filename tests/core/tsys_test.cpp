#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

TEST(TSYS, StrSepParseByNumber)
{
    struct Row {
        const char *what, *text;
        int level;
        const char *item;
    } rows[] = {
        {"first of three", "a;b;c", 0, "a"}, {"last of three", "a;b;c", 2, "c"},
        {"past the last", "a;b;c", 3, ""},   {"empty items count", "a;;c", 2, "c"},
        {"an empty item", "a;;c", 1, ""},    {"trailing separator", "a;", 1, ""},
        {"empty text", "", 0, ""},           {"negative level", "a;b", -1, ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(TSYS::strSepParse(r.text, r.level, ';'), r.item) << r.what;
}

TEST(TSYS, StrSepParseWalksWithOffset)
{
    struct Row {
        const char *what, *text;
        std::vector<std::string> items; // up to the empty result that ends the walk
    } rows[] = {
        {"three items", "a;b;c", {"a", "b", "c"}},
        {"stops at an empty item", "a;;c", {"a"}},
        {"trailing separator", "a;b;", {"a", "b"}},
        {"empty text", "", {}},
        {"leading separator", ";a", {}},
    };
    for (const Row &r : rows) {
        std::vector<std::string> got;
        int off = 0;
        for (std::string it; !(it = TSYS::strSepParse(r.text, 0, ';', &off)).empty();)
            got.push_back(it);
        EXPECT_EQ(got, r.items) << r.what;
    }
}

TEST(TSYS, NumbersToText)
{
    EXPECT_EQ(i2s(-42), "-42");
    EXPECT_EQ(i2s(2147483647), "2147483647");
    EXPECT_EQ(r2s(0.1, 15, 'g'), "0.1");
    EXPECT_EQ(r2s(3.14159265358979, 6, 'g'), "3.14159");
    EXPECT_EQ(r2s(1e300, 6, 'f').size(), 308u); // longer than any fixed buffer
    // Only real conversions get into the format.
    EXPECT_EQ(r2s(2.5, 3, 's'), "2.5");
}

TEST(TSYS, TextToNumbersNeverFail)
{
    struct Row {
        const char *text;
        int i;
        double r;
    } rows[] = {
        {"12", 12, 12}, {" -7x", -7, -7}, {"abc", 0, 0}, {"", 0, 0}, {"2.5e1", 2, 25},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(s2i(r.text), r.i) << r.text;
        EXPECT_DOUBLE_EQ(s2r(r.text), r.r) << r.text;
    }
}

// Beyond its type a number is clamped to the type's limit, never cut to its low bits.
TEST(TSYS, TextToNumbersOutOfRange)
{
    struct Row {
        const char *text;
        int i;
    } rows[] = {
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967296", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const Row &r : rows)
        EXPECT_EQ(s2i(r.text), r.i) << r.text;
    // Reals beyond the largest double are clamped to it, as integers are, so that the largest
    // double written with 15 digits (which rounds up past it) reads back as itself.
    EXPECT_EQ(s2r("1e999"), DBL_MAX);
    EXPECT_EQ(s2r("-1e999"), -DBL_MAX);
    EXPECT_EQ(s2r(r2s(-DBL_MAX, 15)), -DBL_MAX);
    EXPECT_EQ(r2s(s2r(r2s(DBL_MAX, 6)), 6), r2s(DBL_MAX, 6));
    EXPECT_EQ(r2s(s2r("inf")), "inf");
    EXPECT_EQ(r2s(s2r("-infinity")), "-inf");
    EXPECT_EQ(r2s(s2r("1e-999")), "0");
}

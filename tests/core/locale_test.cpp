// The conversions between numbers and text give the C locale's text whatever locale the process
// has set. The test sets the process's locale, as a program of the product does at start-up; the
// locales with a decimal comma are built by the test run into a private folder named by LOCPATH.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale.h>
#include <random>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{

// Sets the process's locale for one scope, as setlocale(LC_ALL, name) does in a program.
class ProcessLocale
{
public:
    explicit ProcessLocale(const char *name) : mOk(setlocale(LC_ALL, name) != nullptr) {}
    ~ProcessLocale() { setlocale(LC_ALL, "C"); }

    bool ok() const { return mOk; }

private:
    bool mOk;
};

// printf() and strtod() of the C locale on this thread, whatever the process's locale is.
class CLocaleHere
{
public:
    CLocaleHere() : mC(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))), mOld(uselocale(mC))
    {
    }
    ~CLocaleHere()
    {
        uselocale(mOld);
        freelocale(mC);
    }

private:
    locale_t mC, mOld;
};

std::string cPrintf(double val, int prec, char tp)
{
    CLocaleHere c;
    char fmt[] = "%.*g";
    fmt[3] = tp;
    char buf[2048];
    snprintf(buf, sizeof(buf), fmt, prec, val);
    return buf;
}

double cStrtod(const std::string &txt)
{
    CLocaleHere c;
    return strtod(txt.c_str(), nullptr);
}

std::string attrs(const XMLNode *nd)
{
    std::vector<std::string> names;
    nd->attrList(names);
    std::string all;
    for (const std::string &n : names)
        all += n + "=" + nd->attr(n) + " ";
    return all;
}

struct Conversion {
    const char *what;
    std::function<std::string()> call;
    const char *text; // the C locale's
};

// Every road from a number to text and back that the library has.
std::vector<Conversion> conversions()
{
    auto selReal = [] {
        return TFld("r", "Real", TFld::Real, TFld::Selective, "10.2", "0.5", "0.5;2.5;1e-7",
                    "Half;Two and a half;Tiny");
    };
    auto range = [] { return TFld("r", "Range", TFld::Real, 0, "8.3", "", "0.5;2.5"); };
    return {
        {"r2s, 15 digits", [] { return r2s(0.25); }, "0.25"},
        {"r2s, 6 digits", [] { return r2s(3.14159265, 6, 'g'); }, "3.14159"},
        {"r2s, long number", [] { return r2s(1234567.5); }, "1234567.5"},
        {"r2s, fixed", [] { return r2s(1234.5, 2, 'f'); }, "1234.50"},
        {"r2s, exponent in capitals", [] { return r2s(-2.5e-7, 3, 'E'); }, "-2.500E-07"},
        {"r2s, large", [] { return r2s(1e21, 6, 'g'); }, "1e+21"},
        {"r2s, infinity in capitals", [] { return r2s(-INFINITY, 6, 'G'); }, "-INF"},
        {"r2s, not a number", [] { return r2s(std::nan("")); }, "nan"},
        {"i2s", [] { return i2s(-1234567); }, "-1234567"},
        {"i2s, smallest", [] { return i2s(-2147483647 - 1); }, "-2147483648"},
        {"s2r, point", [] { return r2s(s2r("0.5")); }, "0.5"},
        {"s2r, comma ends the number", [] { return r2s(s2r("1,5")); }, "1"},
        {"s2r, blanks, sign, exponent", [] { return r2s(s2r(" \t+2.5e1")); }, "25"},
        {"s2r, hexadecimal", [] { return r2s(s2r("0x1.8p1")); }, "3"},
        {"s2r, infinity", [] { return r2s(s2r("-Infinity")); }, "-inf"},
        {"s2i", [] { return i2s(s2i(" 42x")); }, "42"},
        {"s2i, grouped digits are not read", [] { return i2s(s2i("1 000")); }, "1"},
        {"s2i of a real", [] { return i2s(s2i("1.9")); }, "1"},
        {"real values", [=] { return selReal().values(); }, "0.5;2.5;1e-07"},
        {"real range", [=] { return range().values(); }, "0.5;2.5"},
        {"range bounds",
         [=] { return r2s(range().selValR()[0]) + " " + r2s(range().selValR()[1]); }, "0.5 2.5"},
        {"length", [=] { return selReal().lenS(); }, "10.2"},
        {"value to name", [=] { return selReal().selVl2Nm(2.5); }, "Two and a half"},
        {"value without a name", [=] { return selReal().selVl2Nm(0.75); }, "0.75"},
        {"name to value", [=] { return r2s(selReal().selNm2VlR("Half")); }, "0.5"},
        {"number as a name", [=] { return r2s(selReal().selNm2VlR("1.25")); }, "1.25"},
        {"copy keeps the values", [=] { return TFld(selReal()).values(); }, "0.5;2.5;1e-07"},
        {"integer values in base 16",
         [] {
             return TFld("h", "", TFld::Integer, TFld::Selective | TFld::IntHex, "", "", "ff;-10")
                 .values();
         },
         "255;-16"},
        {"truth values",
         [] { return TFld("b", "", TFld::Boolean, TFld::Selective, "", "", "1;0;2").values(); },
         "1;0;1"},
        {"integer value to name",
         [] {
             return TFld("i", "", TFld::Integer, TFld::Selective, "", "", "1", "One")
                 .selVl2Nm(-1234567L);
         },
         "-1234567"},
        {"control node of a selective real",
         [=] {
             XMLNode parent("info");
             return attrs(selReal().cntrCmdMake(&parent, "/prm", -1, "root", "DAQ", 0664));
         },
         "id=r dscr=Real acs=664 own=root grp=DAQ len= tp=str dest=select sel_id=0.5;2.5;1e-07 "
         "sel_list=Half;Two and a half;Tiny "},
        {"control node of a real",
         [=] {
             XMLNode parent("info");
             return attrs(range().cntrCmdMake(&parent, "/prm", -1, "root", "DAQ", 0775));
         },
         "id=r dscr=Range acs=775 own=root grp=DAQ len=8 tp=real "},
    };
}

void checkConversions()
{
    for (const Conversion &c : conversions())
        EXPECT_EQ(c.call(), c.text) << c.what;

    // Byte for byte what printf() and strtod() give in the C locale, over many values, digits
    // and conversions.
    std::mt19937_64 rnd(11);
    for (int i = 0; i < 20000; ++i) {
        double val;
        if (i % 2) {
            uint64_t bits = rnd();
            std::memcpy(&val, &bits, sizeof(val));
        } else
            val = std::ldexp(static_cast<double>(rnd() % 2000001) - 1000000, int(rnd() % 80) - 40);
        int prec = static_cast<int>(rnd() % 20) - 1;
        char tp = "gGeEfF"[rnd() % 6];
        if ((tp == 'f' || tp == 'F') && std::fabs(val) > 1e20) tp = 'g';
        std::string txt = r2s(val, prec, tp);
        ASSERT_EQ(txt, cPrintf(val, prec, tp)) << "r2s(" << prec << ", " << tp << ")";
        double back = s2r(txt), cBack = cStrtod(txt);
        ASSERT_TRUE(std::memcmp(&back, &cBack, sizeof(back)) == 0 ||
                    (std::isnan(back) && std::isnan(cBack)))
            << "s2r(" << txt << ")";
    }
}

} // namespace

TEST(Locale, ConversionsInTheCLocale)
{
    checkConversions();
}

// ru_RU and de_DE write "0,5" and read "0,5" as a half; the library must not.
TEST(Locale, ConversionsUnderLocalesWithADecimalComma)
{
    bool built = getenv("LOCPATH") != nullptr; // the test run built them: they must be there
    for (const char *name : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(name);
        ProcessLocale loc(name);
        if (!loc.ok()) {
            if (built)
                ADD_FAILURE() << "locale not available";
            else
                GTEST_SKIP() << name
                             << " is not installed; set LOCPATH to a folder built with "
                                "localedef";
            continue;
        }
        // The locale is in force: the C library's own conversions follow it.
        char buf[16];
        snprintf(buf, sizeof(buf), "%g", 0.5);
        ASSERT_STREQ(buf, "0,5");
        ASSERT_EQ(atof("0,5"), 0.5);

        checkConversions();
    }
}

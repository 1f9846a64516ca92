/*
 * Translates between a field's values and their display names in both directions. Values and names
 * pair by index, and the argument's type picks the overload of `selVl2Nm`. An unknown value comes
 * back as its own text and an unknown name is read as a value, but asking for a name with an
 * argument type that the field does not hold throws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

TEST(TFldSel, ValueToNameAndBack)
{
    // Three values but two names: 3 has no name at its index and is shown as "3". The wide rows
    // use 2^32 + 2 and 2^32 + 1, which would wrongly match 2 and 1 if cut to 32 bits.
    TFld selInt("i", "", TFld::Integer, TFld::Selective, "", "", "1;2;3", "One;Two");
    // The doubled value resolves to its first name, while "second" still leads back to "a" through
    // its own index.
    TFld selStr("s", "", TFld::String, TFld::Selective, "", "", "a;a;b", "first;second;third");
    TFld selReal("r", "", TFld::Real, TFld::Selective, "", "", "0.5;0.25", "Half;Quarter");
    TFld selBool("b", "", TFld::Boolean, TFld::Selective, "", "", "1;0", "Yes;No");
    TFld noNames("n", "", TFld::Integer, TFld::Selective, "", "", "1;2");
    TFld noValues("v", "", TFld::String, TFld::Selective, "", "", "", "A;B");
    TFld plainBool("p", "", TFld::Boolean, 0);
    TFld plainInt("q", "", TFld::Integer, 0, "", "", "0;100");

    struct Row {
        const char *what;
        // The calls capture the fields above by reference, so those must outlive the table.
        // Numeric results pass through `i2s` or `r2s` so that one text column can hold them all.
        std::function<std::string()> call;
        const char *result;
    } rows[] = {
        {"integer found", [&] { return selInt.selVl2Nm(2L); }, "Two"},
        {"int argument takes the integer form", [&] { return selInt.selVl2Nm(1); }, "One"},
        {"value beyond the shorter list", [&] { return selInt.selVl2Nm(3L); }, "3"},
        {"integer not found", [&] { return selInt.selVl2Nm(-5L); }, "-5"},
        {"compares the full long, shows it whole", [&] { return selInt.selVl2Nm(4294967298L); },
         "4294967298"},
        {"a long that cuts to a value", [&] { return selInt.selVl2Nm(4294967297L); }, "4294967297"},
        {"first duplicate wins", [&] { return selStr.selVl2Nm(std::string("a")); }, "first"},
        {"literal takes the text form", [&] { return selStr.selVl2Nm("b"); }, "third"},
        {"text not found", [&] { return selStr.selVl2Nm("zz"); }, "zz"},
        {"real found", [&] { return selReal.selVl2Nm(0.25); }, "Quarter"},
        {"real not found, 15 digits", [&] { return selReal.selVl2Nm(0.1); }, "0.1"},
        {"NaN never matches", [&] { return selReal.selVl2Nm(std::nan("")); }, "nan"},
        {"truth found", [&] { return selBool.selVl2Nm(false); }, "No"},
        {"no names", [&] { return noNames.selVl2Nm(1L); }, "Empty"},
        {"no values", [&] { return noValues.selVl2Nm("A"); }, "Empty"},
        {"name to text", [&] { return selStr.selNm2VlS("second"); }, "a"},
        {"unknown name to text", [&] { return selStr.selNm2VlS("x"); }, "x"},
        {"name to integer", [&] { return i2s(selInt.selNm2VlI("Two")); }, "2"},
        {"unknown name to integer", [&] { return i2s(selInt.selNm2VlI("Three")); }, "0"},
        {"number as name", [&] { return i2s(selInt.selNm2VlI("7")); }, "7"},
        {"name to real", [&] { return r2s(selReal.selNm2VlR("Half")); }, "0.5"},
        {"unknown name to real", [&] { return r2s(selReal.selNm2VlR("1.5")); }, "1.5"},
        {"name to truth", [&] { return i2s(selBool.selNm2VlB("No")); }, "0"},
        {"plain truth field, 1", [&] { return i2s(plainBool.selNm2VlB("1")); }, "1"},
        {"plain truth field, yes", [&] { return i2s(plainBool.selNm2VlB("yes")); }, "0"},
        {"wrong type, fallback", [&] { return i2s(selStr.selNm2VlI("12")); }, "12"},
        {"plain integer, fallback", [&] { return i2s(plainInt.selNm2VlI("100")); }, "100"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.call(), r.result) << r.what;
}

TEST(TFldSel, ValueToNameOnWrongFieldThrows)
{
    // The selective flag alone is not enough: this field is selective, yet an integer argument is
    // refused because its list holds reals.
    TFld selReal("r", "", TFld::Real, TFld::Selective, "", "", "1", "One");
    TFld plainStr("s", "", TFld::String, 0);
    TFld selInt("i", "", TFld::Integer, TFld::Selective, "", "", "1", "One");
    struct Row {
        const char *what;
        std::function<void()> call;
        const char *mess;
    } rows[] = {
        {"integer on a real field", [&] { selReal.selVl2Nm(7L); }, "Error selecting! Value: '7'."},
        {"text on a plain field", [&] { plainStr.selVl2Nm("x"); }, "Error selecting! Value: 'x'."},
        {"real on an integer field", [&] { selInt.selVl2Nm(0.5); },
         "Error selecting! Value: '0.5'."},
        {"truth on a text field", [&] { plainStr.selVl2Nm(true); }, "Error selecting! Value: '1'."},
    };
    // `ADD_FAILURE` does not leave the test, so a row that fails to throw is reported and the
    // later rows still run.
    for (const Row &r : rows) {
        try {
            r.call();
            ADD_FAILURE() << r.what << ": no error";
        } catch (TError &err) {
            EXPECT_EQ(err.cat, "Field") << r.what;
            EXPECT_EQ(err.mess, r.mess) << r.what;
        }
    }
}

// Value to name and back on a selective field of each type: the first pair whose value (or
// name) matches, below the shorter list's length, gives the name (the value); no pair gives the
// fallback; "Empty" when either list is empty; a field that is not selective, or of another
// type, throws from selVl2Nm() and gives the fallback from selNm2Vl().
//
// Input: type, flags, then NUL-separated texts: values, names, a value, a name.
// Seeds: fuzz/seeds/trecdef_selection

#include "fuzzsupport.h"

#include <trecdef/trecdef.h>

#include <algorithm>
#include <cmath>

using namespace ORVIDA;

namespace
{

// The first position below `n` holding `wanted`, or `n`.
template <class T> size_t firstOf(const std::vector<T> &list, size_t n, const T &wanted)
{
    for (size_t i = 0; i < n; ++i) {
        if (list[i] == wanted) return i;
    }
    return n;
}

bool throws(const std::function<void()> &call)
{
    try {
        call();
    } catch (TError &error) {
        return error.cat == "Field";
    }
    return false;
}

template <class T, class ToName, class ToValue>
void checkPairs(TFld &field, const std::vector<T> &values, const T &extraValue,
                const std::string &extraName, ToName toName, ToValue toValue,
                const std::function<std::string(const T &)> &valueText,
                const std::function<T(const std::string &)> &nameFallback)
{
    const std::vector<std::string> &names = field.selNm();
    const size_t n = std::min(values.size(), names.size());
    std::vector<T> askValues(values.begin(), values.end());
    askValues.push_back(extraValue);
    for (const T &value : askValues) {
        const size_t at = firstOf(values, n, value);
        const std::string expected = n == 0   ? std::string("Empty")
                                     : at < n ? names[at]
                                              : valueText(value);
        FUZZ_CHECK(toName(value) == expected);
    }
    std::vector<std::string> askNames(names.begin(), names.end());
    askNames.push_back(extraName);
    for (const std::string &name : askNames) {
        const size_t at = firstOf(names, n, name);
        const T expected = at < n ? values[at] : nameFallback(name);
        const T got = toValue(name);
        FUZZ_CHECK(got == expected || (got != got && expected != expected));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    static const TFld::Type types[] = {TFld::Boolean, TFld::Integer, TFld::Real, TFld::String};
    const TFld::Type type = types[input.byte() % 4];
    // Decimal integers: the values here are compared as the text gives them.
    const unsigned flags =
        (input.byte() | TFld::Selective) & ~unsigned(TFld::IntHex | TFld::IntOct);
    const std::string values = input.text();
    const std::string names = input.text();
    const std::string value = input.text();
    const std::string name = input.text();

    TFld field("f", "d", type, flags, "", "", values.c_str(), names.c_str());
    switch (type) {
    case TFld::String:
        checkPairs<std::string>(
            field, field.selValS(), value, name,
            [&field](const std::string &v) { return field.selVl2Nm(v); },
            [&field](const std::string &n) { return field.selNm2VlS(n); },
            [](const std::string &v) { return v; }, [](const std::string &n) { return n; });
        break;
    case TFld::Integer:
        checkPairs<long>(
            field, std::vector<long>(field.selValI().begin(), field.selValI().end()), s2i(value),
            name, [&field](const long &v) { return field.selVl2Nm(v); },
            [&field](const std::string &n) { return field.selNm2VlI(n); },
            [](const long &v) { return i2s(int(v)); },
            [](const std::string &n) { return long(s2i(n)); });
        break;
    case TFld::Real:
        checkPairs<double>(
            field, field.selValR(), s2r(value), name,
            [&field](const double &v) { return field.selVl2Nm(v); },
            [&field](const std::string &n) { return field.selNm2VlR(n); },
            [](const double &v) { return r2s(v, 15); },
            [](const std::string &n) { return s2r(n); });
        break;
    default:
        checkPairs<bool>(
            field, std::vector<bool>(field.selValB().begin(), field.selValB().end()),
            s2i(value) != 0, name, [&field](const bool &v) { return field.selVl2Nm(v); },
            [&field](const std::string &n) { return field.selNm2VlB(n); },
            [](const bool &v) { return i2s(v); }, [](const std::string &n) { return s2i(n) != 0; });
        break;
    }

    // Another type, or no selection: the value side refuses, the name side falls back.
    TFld plain("p", "d", type, flags & ~unsigned(TFld::Selective), "", "", values.c_str(),
               names.c_str());
    FUZZ_CHECK(throws([&] { plain.selVl2Nm(value); }));
    FUZZ_CHECK(throws([&] { plain.selVl2Nm(long(s2i(value))); }));
    FUZZ_CHECK(throws([&] { plain.selVl2Nm(s2r(value)); }));
    FUZZ_CHECK(throws([&] { plain.selVl2Nm(s2i(value) != 0); }));
    FUZZ_CHECK(plain.selNm2VlS(name) == name);
    FUZZ_CHECK(plain.selNm2VlI(name) == long(s2i(name)));
    FUZZ_CHECK(plain.selNm2VlB(name) == (s2i(name) != 0));
    if (type != TFld::String) FUZZ_CHECK(throws([&] { field.selVl2Nm(value); }));
    if (type != TFld::Integer) FUZZ_CHECK(throws([&] { field.selVl2Nm(long(s2i(value))); }));
    return 0;
}

// Value to name and back on a selective field of each type: the first pair whose value (or
// name) matches, below the shorter list's length, gives the name (the value); no pair gives the
// fallback; "Empty" when either list is empty; a field that is not selective, or of another
// type, throws from selVl2Nm() and gives the fallback from selNm2Vl(). Integer values written in
// base 16 or 8 are bit patterns: distinct 32-bit patterns stay distinct values, each its own
// signed 32-bit value (higher bits cut off) and reached by its name both ways; decimal values
// beyond int are clamped.
//
// Input: type, flags, then NUL-separated texts: values, names, a value, a name; then a base
// byte and up to 16 patterns of 4 bytes with a byte of higher bits each, and two decimal numbers
// of 8 bytes.
// Seeds: fuzz/seeds/trecdef_selection

#include "fuzzsupport.h"

#include <trecdef/trecdef.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>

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

// Selective integer fields of 32-bit patterns written in base 16 or 8, with higher bits above
// them, and a range of two; then decimal values beyond int.
void checkPatterns(fuzz::Input &input)
{
    const uint8_t baseByte = input.byte();
    const bool octal = baseByte & 1, prefix = baseByte & 2;
    std::vector<uint32_t> patterns;
    std::vector<std::string> texts;
    std::string values, names;
    while (patterns.size() < 16 && !input.atEnd()) {
        const uint32_t pattern = input.raw<uint32_t>();
        // Below 2^63, so that the C library reads the whole number.
        const unsigned long long written = pattern | (uint64_t(input.byte() & 0x7f) << 32);
        char text[32];
        std::snprintf(text, sizeof text, octal ? "%llo" : prefix ? "0x%llx" : "%llx", written);
        texts.push_back(text);
        values += (patterns.empty() ? "" : ";") + texts.back();
        names += (patterns.empty() ? "N" : ";N") + std::to_string(patterns.size());
        patterns.push_back(pattern);
    }
    const unsigned flags = TFld::Selective | (octal ? TFld::IntOct : TFld::IntHex);
    TFld field("p", "", TFld::Integer, flags, "", "", values.c_str(), names.c_str());

    std::string expected;
    for (size_t i = 0; i < patterns.size(); ++i)
        expected += (i ? ";" : "") + std::to_string(int32_t(patterns[i]));
    FUZZ_CHECK(field.values() == expected);
    const std::vector<int> &stored = field.selValI();
    FUZZ_CHECK(std::set<int>(stored.begin(), stored.end()).size() ==
               std::set<uint32_t>(patterns.begin(), patterns.end()).size());
    for (size_t i = 0; i < patterns.size(); ++i) {
        const size_t first =
            std::find(patterns.begin(), patterns.end(), patterns[i]) - patterns.begin();
        FUZZ_CHECK(field.selNm2VlI("N" + std::to_string(i)) == long(int32_t(patterns[i])));
        FUZZ_CHECK(field.selVl2Nm(long(int32_t(patterns[i]))) == "N" + std::to_string(first));
    }

    if (patterns.size() >= 2) {
        const std::string range = texts[0] + ";" + texts[1];
        TFld bounds("r", "", TFld::Integer, flags & ~unsigned(TFld::Selective), "", "",
                    range.c_str());
        const int32_t low = int32_t(patterns[0]), high = int32_t(patterns[1]);
        FUZZ_CHECK(bounds.values() ==
                   (low < high ? std::to_string(low) + ";" + std::to_string(high) : ""));
    }

    const long long a = input.raw<long long>(), b = input.raw<long long>();
    const std::string decimals = std::to_string(a) + ";" + std::to_string(b);
    TFld clamped("d", "", TFld::Integer, TFld::Selective, "", "", decimals.c_str());
    auto clamp = [](long long v) {
        return std::to_string(std::clamp<long long>(v, INT_MIN, INT_MAX));
    };
    FUZZ_CHECK(clamped.values() == clamp(a) + ";" + clamp(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    static const TFld::Type types[] = {TFld::Boolean, TFld::Integer, TFld::Real, TFld::String};
    const TFld::Type type = types[input.byte() % 4];
    const unsigned flags = input.byte() | TFld::Selective;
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

    checkPatterns(input);
    return 0;
}

// The text conversions of numbers: an integer written with i2s() reads back with s2i() as
// itself; a real written with r2s() and 17 digits reads back with s2r() as itself, and with 6
// or 15 digits as a real that writes the same text again; a text that holds an integer in range
// reads as that integer; strSepParse() walks the items of a text in order; and r2s() takes any
// precision and conversion letter without harm.
//
// Input: an int, a double, a precision, a conversion letter, then a text.
// Seeds: fuzz/seeds/trecdef_numbers

#include "fuzzsupport.h"

#include <trecdef/trecdef.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace ORVIDA;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int integer = input.raw<int>();
    const double real = input.raw<double>();
    const int precision = int(input.raw<int16_t>()) % 1200;
    const char letter = static_cast<char>(input.byte());
    const std::string text = input.text();

    FUZZ_CHECK(s2i(i2s(integer)) == integer);

    if (std::isnan(real)) {
        FUZZ_CHECK(std::isnan(s2r(r2s(real))));
    } else {
        const double back = s2r(r2s(real, 17));
        FUZZ_CHECK(std::memcmp(&back, &real, sizeof real) == 0 || back == real);
        for (int digits : {6, 15}) {
            const std::string once = r2s(real, digits);
            FUZZ_CHECK(r2s(s2r(once), digits) == once);
        }
    }
    // Whatever the caller passes; only the real conversions are let into the format.
    const std::string any = r2s(real, precision, letter);
    FUZZ_CHECK(!any.empty());

    // A plain decimal integer in range, after blanks and a sign, reads as itself.
    size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start != std::string::npos) {
        if (text[start] == '+') ++start;
        int expected = 0;
        const auto parsed =
            std::from_chars(text.data() + start, text.data() + text.size(), expected);
        if (parsed.ec == std::errc() && parsed.ptr != text.data() + start &&
            !(text[start] == '-' && start > 0 && text[start - 1] == '+'))
            FUZZ_CHECK(s2i(text) == expected);
    }

    // The items in turn, as the lists walk them, until the first empty one.
    int offset = 0;
    size_t begin = 0;
    for (int guard = 0; guard <= int(text.size()) + 1; ++guard) {
        const std::string item = TSYS::strSepParse(text, 0, ';', &offset);
        const size_t end = text.find(';', begin);
        const std::string expected =
            begin >= text.size()
                ? std::string()
                : text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        FUZZ_CHECK(item == expected);
        if (item.empty()) break;
        FUZZ_CHECK(TSYS::strSepParse(text, guard, ';') == item);
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return 0;
}

#include "cnumber.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <new>

namespace ORVIDA
{

namespace
{

locale_t cLocale()
{
    // Made once and kept for the process's life. The C locale is built into the C library, so
    // only a lack of memory can refuse it; a later call then tries again.
    static const locale_t loc = [] {
        locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (!made) throw std::bad_alloc();
        return made;
    }();
    return loc;
}

} // namespace

long cToLong(const char *txt, int base, const char **end)
{
    char *stop = nullptr;
    long val = strtol_l(txt, &stop, base, cLocale());
    if (end) *end = stop;
    return val;
}

int cToInt(const char *txt, int base, const char **end)
{
    return static_cast<int>(std::clamp<long>(cToLong(txt, base, end), INT_MIN, INT_MAX));
}

int cToInt32Bits(const char *txt, int base)
{
    return static_cast<int32_t>(static_cast<uint32_t>(cToLong(txt, base)));
}

double cToReal(const char *txt)
{
    errno = 0;
    const double val = strtod_l(txt, nullptr, cLocale());
    // A number written beyond the largest double is clamped to it, as integers are: the largest
    // double itself, written with 15 digits, rounds up past it and would otherwise read back as
    // an infinity. An infinity written as one ("inf") is no range error and stays.
    if (errno == ERANGE && std::isinf(val)) return std::copysign(DBL_MAX, val);
    return val;
}

std::string longText(long val, int base)
{
    char buf[std::numeric_limits<long>::digits + 2]; // room for base 2 and a sign
    return std::string(buf, std::to_chars(buf, buf + sizeof(buf), val, base).ptr);
}

} // namespace ORVIDA

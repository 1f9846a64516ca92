#include "trecdef/tsys.h"

#include <charconv>
#include <limits>

#include "cnumber.h"
#include "sepitem.h"

namespace ORVIDA
{

std::string TSYS::strSepParse(const std::string &path, int level, char sep, int *off)
{
    return std::string(sepItemIntOff(path, level, sep, off));
}

std::string TSYS::int2str(int val, IntView)
{
    return longText(val);
}

std::string TSYS::real2str(double val, int prec, char tp)
{
    // std::to_chars writes what printf() writes in the C locale, whatever the process's locale;
    // only its letters are always small.
    std::chars_format fmt = std::chars_format::general;
    if (tp == 'e' || tp == 'E')
        fmt = std::chars_format::scientific;
    else if (tp == 'f' || tp == 'F')
        fmt = std::chars_format::fixed;
    bool upper = tp == 'G' || tp == 'E' || tp == 'F';
    if (prec < 0) prec = 6; // as printf() takes a negative precision

    std::string ret;
    char buf[128];
    std::to_chars_result res = std::to_chars(buf, buf + sizeof(buf), val, fmt, prec);
    if (res.ec == std::errc())
        ret.assign(buf, res.ptr);
    else {
        // Room for the 309 digits before the point of the largest double, the precision, sign,
        // point and exponent.
        ret.resize(static_cast<size_t>(prec) + 330);
        res = std::to_chars(&ret[0], &ret[0] + ret.size(), val, fmt, prec);
        ret.resize(static_cast<size_t>(res.ptr - ret.data()));
    }
    // Not toupper(), which follows the locale.
    if (upper)
        for (char &c : ret)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ret;
}

int s2i(const std::string &val)
{
    return cToInt(val.c_str());
}

double s2r(const std::string &val)
{
    return cToReal(val.c_str());
}

} // namespace ORVIDA

#include "trecdef/tsys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ORVIDA
{

std::string TSYS::strSepParse(const std::string &path, int level, char sep, int *off)
{
    size_t beg = (off && *off > 0) ? static_cast<size_t>(*off) : 0;
    if (beg >= path.size() || level < 0) return "";

    for (int curLev = 0;; ++curLev) {
        size_t end = path.find(sep, beg);
        if (curLev == level) {
            if (end == std::string::npos) end = path.size();
            if (off) *off = static_cast<int>(end < path.size() ? end + 1 : end);
            return path.substr(beg, end - beg);
        }
        if (end == std::string::npos) return "";
        beg = end + 1;
    }
}

std::string TSYS::int2str(int val, IntView)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", val);
    return buf;
}

std::string TSYS::real2str(double val, int prec, char tp)
{
    // Only the real conversions are let into the format.
    if (!tp || !strchr("gGeEfF", tp)) tp = 'g';
    char fmt[] = "%.*g";
    fmt[3] = tp;
    char buf[512];
    int len = snprintf(buf, sizeof(buf), fmt, prec, val);
    if (len < 0) return "";
    if (static_cast<size_t>(len) < sizeof(buf)) return std::string(buf, static_cast<size_t>(len));
    std::string big(static_cast<size_t>(len) + 1, '\0');
    snprintf(&big[0], big.size(), fmt, prec, val);
    big.resize(static_cast<size_t>(len));
    return big;
}

// atoi() is undefined for out-of-range texts; strtol() cut to int is what glibc's atoi() does.
int s2i(const std::string &val)
{
    return static_cast<int>(strtol(val.c_str(), nullptr, 10));
}

double s2r(const std::string &val)
{
    return atof(val.c_str());
}

} // namespace ORVIDA

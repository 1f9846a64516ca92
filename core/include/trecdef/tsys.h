#ifndef ORVIDA_TSYS_H
#define ORVIDA_TSYS_H

#include <string>

namespace ORVIDA
{

// Numbers and text convert the same way whatever locale the process has set: the text is that of
// the C locale ("." as the decimal point), byte for byte, and nothing here sets a locale.
class TSYS
{
public:
    enum IntView { Dec = 0 };

    // Item number `level` of `path` split at `sep`. With `off` the walk starts there and `off`
    // moves past the returned item, so calls with level 0 walk the items in turn. An item after
    // which an int cannot hold the offset (texts beyond 2 GiB) is not returned: the walk ends.
    static std::string strSepParse(const std::string &path, int level, char sep,
                                   int *off = nullptr);

    static std::string int2str(int val, IntView view = Dec);
    // `prec` significant digits in the manner of printf's conversion `tp` ('g', 'e' or 'f', or
    // the capitals) in the C locale.
    static std::string real2str(double val, int prec = 15, char tp = 'g');
};

inline std::string i2s(int val, TSYS::IntView view = TSYS::Dec)
{
    return TSYS::int2str(val, view);
}
inline std::string r2s(double val, int prec = 15, char tp = 'g')
{
    return TSYS::real2str(val, prec, tp);
}
// atoi() and atof() in the C locale. Out of range is clamped, never wrapped: an integer beyond
// int to INT_MIN or INT_MAX, a real beyond double to -DBL_MAX or DBL_MAX (so that any real that
// r2s() writes reads back finite); "inf" and "nan" read as themselves.
int s2i(const std::string &val);
double s2r(const std::string &val);

} // namespace ORVIDA

#endif

#ifndef ORVIDA_TSYS_H
#define ORVIDA_TSYS_H

#include <string>

namespace ORVIDA
{

class TSYS
{
public:
    enum IntView { Dec = 0 };

    // Item number `level` of `path` split at `sep`. With `off` the walk starts there and `off`
    // moves past the returned item, so calls with level 0 walk the items in turn.
    static std::string strSepParse(const std::string &path, int level, char sep,
                                   int *off = nullptr);

    static std::string int2str(int val, IntView view = Dec);
    // `prec` significant digits in the manner of printf's conversion `tp` ('g', 'e' or 'f').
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
int s2i(const std::string &val);    // atoi
double s2r(const std::string &val); // atof

} // namespace ORVIDA

#endif

#ifndef ORVIDA_TERROR_H
#define ORVIDA_TERROR_H

#include <string>

namespace ORVIDA
{

// The exception of the core library, thrown by value. The format is expected to have been
// translated already (Mess->I18N) by the thrower.
class TError
{
public:
    TError(const char *cat, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

    std::string cat;  // category: "Elem", "Field", ...
    std::string mess; // the formatted, translated message
};

} // namespace ORVIDA

#endif

#ifndef ORVIDA_TMESS_H
#define ORVIDA_TMESS_H

namespace ORVIDA
{

// Messages of the core library. Only the translation is used here; with no translation loaded
// (this base class) a text comes back as it is. The core library installs its own object in Mess.
class TMess
{
public:
    constexpr TMess() = default;
    virtual ~TMess() = default;

    TMess(const TMess &) = delete;
    TMess &operator=(const TMess &) = delete;

    // The text in the current language; valid at least to the end of the calling statement.
    virtual const char *I18N(const char *mess, const char *mD = nullptr, const char *lng = nullptr)
        __attribute__((format_arg(2)));
};

extern TMess *Mess;

} // namespace ORVIDA

#endif

/*
 * Formats an error's text in two passes, the first only measuring, so that the buffer fits the
 * message.
 */
#include "trecdef/terror.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ORVIDA
{

TError::TError(const char *icat, const char *fmt, ...) : cat(icat ? icat : "")
{
    if (!fmt) return;

    va_list ap, apLen;
    va_start(ap, fmt);
    // A va_list is used up by one pass, so the measuring gets its own copy.
    va_copy(apLen, ap);
    int len = vsnprintf(nullptr, 0, fmt, apLen);
    va_end(apLen);
    if (len > 0) {
        std::vector<char> buf(static_cast<size_t>(len) + 1);
        vsnprintf(buf.data(), buf.size(), fmt, ap);
        mess.assign(buf.data(), static_cast<size_t>(len));
    }
    va_end(ap);
}

} // namespace ORVIDA

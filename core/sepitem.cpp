/*
 * Splits text at a separator without copying: the items are views into the caller's text, good
 * only while that text lives.
 */
#include "sepitem.h"

#include <climits>

namespace ORVIDA
{

std::string_view sepItem(std::string_view text, size_t level, char sep, size_t *off)
{
    size_t beg = off ? *off : 0;
    if (beg >= text.size()) return {};

    for (size_t curLev = 0;; ++curLev) {
        size_t end = text.find(sep, beg);
        if (curLev == level) {
            if (end == std::string_view::npos) end = text.size();
            // Past the separator, or at the end when the last item has none: walking "a;b" with
            // level 0 moves the offset from 0 to 2 and then to 3, where the next call finds
            // nothing.
            if (off) *off = end < text.size() ? end + 1 : end;
            return text.substr(beg, end - beg);
        }
        if (end == std::string_view::npos) return {};
        beg = end + 1;
    }
}

std::string_view sepItemIntOff(std::string_view text, int level, char sep, int *off)
{
    if (level < 0) return {};
    size_t pos = (off && *off > 0) ? static_cast<size_t>(*off) : 0;
    const size_t start = pos;
    std::string_view item = sepItem(text, static_cast<size_t>(level), sep, off ? &pos : nullptr);
    // A found item always moves the offset on.
    if (off && pos != start) {
        if (pos > static_cast<size_t>(INT_MAX)) return {};
        *off = static_cast<int>(pos);
    }
    return item;
}

} // namespace ORVIDA

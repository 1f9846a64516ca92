#ifndef ORVIDA_SEPITEM_H
#define ORVIDA_SEPITEM_H

#include <cstddef>
#include <string_view>

namespace ORVIDA
{

// Item number `level` of `text` split at `sep`; the empty item when there are fewer. With `off`
// the search starts there and, when the item is found, `off` moves past it and its separator, so
// calls with level 0 walk the items in turn; an offset at or past the end gives the empty item.
// Offsets are size_t, so a text of any length is walked to its end.
std::string_view sepItem(std::string_view text, size_t level, char sep, size_t *off = nullptr);

// The same with the int offset of TSYS::strSepParse(), where a negative offset counts as 0 and a
// negative level finds nothing. An item after which an int cannot hold the offset is refused
// (the empty item, `off` unchanged), so that a walk of a text beyond 2 GiB ends there rather than
// wrapping round to the start and walking for ever.
std::string_view sepItemIntOff(std::string_view text, int level, char sep, int *off);

} // namespace ORVIDA

#endif

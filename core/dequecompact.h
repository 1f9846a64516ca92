#ifndef ORVIDA_DEQUECOMPACT_H
#define ORVIDA_DEQUECOMPACT_H

#include <algorithm>
#include <cstddef>
#include <deque>

namespace ORVIDA
{

// To be called after each removal from `seq`, with `peak` kept beside it from 0: gives the
// memory back once the deque holds an eighth of what it held. A deque frees its emptied blocks
// but keeps its map of block pointers, which a million elements leave at some hundred
// kilobytes. The copy costs an eighth of the removals that led to it.
template <class T> void compactAfterRemoval(std::deque<T> &seq, size_t &peak)
{
    peak = std::max(peak, seq.size() + 1); // it only grew since the last removal
    if (peak < 4096 || seq.size() * 8 > peak) return;
    std::deque<T>(seq.begin(), seq.end()).swap(seq);
    peak = seq.size();
}

} // namespace ORVIDA

#endif

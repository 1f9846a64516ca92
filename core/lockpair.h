#ifndef ORVIDA_LOCKPAIR_H
#define ORVIDA_LOCKPAIR_H

#include <optional>

#include "trecdef/resalloc.h"

namespace ORVIDA
{

// Holds the locks of two record definitions at once, taken in the order of their addresses: two
// threads that take the same two, whichever they name first, never wait for each other. Each is
// taken as Notifying::lock() takes it, so inside a notification neither is waited for. Either may
// be null, or both the same lock.
class LockPair
{
public:
    LockPair(ResMtx *a, ResMtx *b);

    LockPair(const LockPair &) = delete;
    LockPair &operator=(const LockPair &) = delete;

    // Releases `mtx`, one of the two, early.
    void unlock(const ResMtx *mtx);

private:
    // In the order taken; released the other way round.
    ResMtx *mMtx[2] = {nullptr, nullptr};
    std::optional<MtxAlloc> mHeld[2];
};

} // namespace ORVIDA

#endif

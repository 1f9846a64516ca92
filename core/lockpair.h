#ifndef ORVIDA_LOCKPAIR_H
#define ORVIDA_LOCKPAIR_H

#include "trecdef/resalloc.h"

namespace ORVIDA
{

// Holds two locks at once, taken in the order of their addresses: two threads that take the
// same two, whichever they name first, never wait for each other. Either may be null, or both
// the same lock.
class LockPair
{
public:
    LockPair(ResMtx *a, ResMtx *b);
    ~LockPair();

    LockPair(const LockPair &) = delete;
    LockPair &operator=(const LockPair &) = delete;

    // Releases `mtx`, one of the two, early.
    void unlock(const ResMtx *mtx);

private:
    ResMtx *mHeld[2] = {nullptr, nullptr}; // in the order taken
};

} // namespace ORVIDA

#endif

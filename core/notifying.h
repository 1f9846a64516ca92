#ifndef ORVIDA_NOTIFYING_H
#define ORVIDA_NOTIFYING_H

#include "trecdef/resalloc.h"

namespace ORVIDA
{

// Marks a notification running on this thread for as long as it lives, and takes record
// definitions' locks by the rule that follows from it. A thread inside a notification holds the
// lock of the definition telling it, and another thread may hold a second definition's lock
// while it waits for that one (an assignment takes both), so inside a notification a lock is
// taken only when that needs no wait: one held by another thread is refused with a TError
// rather than waited for. Outside notifications a lock is waited for as usual.
class Notifying
{
public:
    Notifying();
    ~Notifying();

    Notifying(const Notifying &) = delete;
    Notifying &operator=(const Notifying &) = delete;

    // Whether this thread is inside a notification.
    static bool active();
    // `mtx` (a definition's lock) held for the caller by that rule.
    static MtxAlloc lock(ResMtx &mtx);
};

} // namespace ORVIDA

#endif

/*
 * Counts the notifications running on each thread, nested ones included, and lets that count
 * decide whether a definition's lock is waited for or only tried.
 */
#include "notifying.h"

#include "trecdef/terror.h"
#include "trecdef/tmess.h"

namespace ORVIDA
{

namespace
{

// A count rather than a flag: when a nested notification ends, the outer one must still be active.
thread_local unsigned tDepth = 0; // notifications running on this thread, nested

} // namespace

Notifying::Notifying()
{
    ++tDepth;
}

Notifying::~Notifying()
{
    --tDepth;
}

bool Notifying::active()
{
    return tDepth != 0;
}

MtxAlloc Notifying::lock(ResMtx &mtx)
{
    MtxAlloc res(mtx);
    if (!active())
        res.lock();
    else if (!res.tryLock())
        throw TError("Elem", "%s",
                     Mess->I18N("A notification does not wait for a record definition that "
                                "another thread holds!"));
    return res;
}

} // namespace ORVIDA

#include "lockpair.h"

#include <functional>
#include <utility>

namespace ORVIDA
{

LockPair::LockPair(ResMtx *a, ResMtx *b)
{
    if (a == b) b = nullptr;
    if (std::less<ResMtx *>()(b, a)) std::swap(a, b);
    // A null one sorts first, so the non-null ones keep their order.
    for (ResMtx *mtx : {a, b})
        if (mtx) {
            mtx->lock();
            mHeld[mHeld[0] ? 1 : 0] = mtx;
        }
}

LockPair::~LockPair()
{
    for (ResMtx *mtx : {mHeld[1], mHeld[0]})
        if (mtx) mtx->unlock();
}

void LockPair::unlock(const ResMtx *mtx)
{
    for (ResMtx *&held : mHeld)
        if (held && held == mtx) {
            held->unlock();
            held = nullptr;
        }
}

} // namespace ORVIDA

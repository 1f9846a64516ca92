#include "lockpair.h"

#include <functional>
#include <utility>

#include "notifying.h"

namespace ORVIDA
{

LockPair::LockPair(ResMtx *a, ResMtx *b)
{
    if (a == b) b = nullptr;
    if (std::less<ResMtx *>()(b, a)) std::swap(a, b);
    // A null one sorts first, so the non-null ones keep their order.
    size_t n = 0;
    for (ResMtx *mtx : {a, b})
        if (mtx) {
            mHeld[n].emplace(Notifying::lock(*mtx));
            mMtx[n++] = mtx;
        }
}

void LockPair::unlock(const ResMtx *mtx)
{
    for (size_t i = 0; i < 2; ++i)
        if (mMtx[i] && mMtx[i] == mtx) mHeld[i].reset();
}

} // namespace ORVIDA

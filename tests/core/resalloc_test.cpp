#include <gtest/gtest.h>

#include <thread>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{
// True when another thread can take the mutex, that is when this thread holds it no more.
bool freeForOthers(ResMtx &mtx)
{
    bool got = false;
    std::thread other([&] {
        MtxAlloc res(mtx, true);
        got = true;
    });
    other.join();
    return got;
}
} // namespace

TEST(ResMtx, RecursiveLocksNestOnOneThread)
{
    ResMtx mtx(true);
    {
        MtxAlloc outer(mtx, true);
        MtxAlloc inner(mtx, true);
    }
    EXPECT_TRUE(freeForOthers(mtx));
}

TEST(MtxAlloc, ReleasesOnlyWhatItHolds)
{
    ResMtx mtx(false);
    {
        MtxAlloc res(mtx, true);
        res.unlock();
        res.unlock(); // a second release must not unlock somebody else's hold
        EXPECT_TRUE(freeForOthers(mtx));
        res.lock();
    }
    EXPECT_TRUE(freeForOthers(mtx));

    MtxAlloc idle(mtx); // not locked: its destruction releases nothing
}

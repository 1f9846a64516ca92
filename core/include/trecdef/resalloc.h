#ifndef ORVIDA_RESALLOC_H
#define ORVIDA_RESALLOC_H

#include <pthread.h>

namespace ORVIDA
{

// One POSIX mutex, recursive on request.
class ResMtx
{
public:
    explicit ResMtx(bool isRecurs = false);
    ~ResMtx();

    ResMtx(const ResMtx &) = delete;
    ResMtx &operator=(const ResMtx &) = delete;

    void lock();
    // Locks only when that needs no wait (the mutex is free, or recursive and held by this
    // thread); tells whether it did.
    bool tryLock();
    void unlock();

private:
    pthread_mutex_t mMtx;
};

// Scoped holder of a ResMtx: releases on destruction only what it still holds.
class MtxAlloc
{
public:
    explicit MtxAlloc(ResMtx &mtx, bool lock = false);
    // Takes over what `other` holds, so that a function can lock and hand the holder out.
    MtxAlloc(MtxAlloc &&other) noexcept;
    ~MtxAlloc();

    MtxAlloc(const MtxAlloc &) = delete;
    MtxAlloc &operator=(const MtxAlloc &) = delete;

    void lock();
    bool tryLock();
    void unlock();

private:
    ResMtx &mMtx;
    bool mLocked = false;
};

} // namespace ORVIDA

#endif

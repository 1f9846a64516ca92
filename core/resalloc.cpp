/*
 * Wraps a pthread mutex, recursive on request, and a guard that remembers whether it holds it, so
 * that each lock the guard takes is released once.
 */
#include "trecdef/resalloc.h"

namespace ORVIDA
{

ResMtx::ResMtx(bool isRecurs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    if (isRecurs) pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mMtx, &attr);
    pthread_mutexattr_destroy(&attr);
}

ResMtx::~ResMtx()
{
    pthread_mutex_destroy(&mMtx);
}

void ResMtx::lock()
{
    pthread_mutex_lock(&mMtx);
}

bool ResMtx::tryLock()
{
    return pthread_mutex_trylock(&mMtx) == 0;
}

void ResMtx::unlock()
{
    pthread_mutex_unlock(&mMtx);
}

MtxAlloc::MtxAlloc(ResMtx &mtx, bool lock) : mMtx(mtx)
{
    if (lock) this->lock();
}

// The source forgets the lock, or both destructors would unlock the mutex.
MtxAlloc::MtxAlloc(MtxAlloc &&other) noexcept : mMtx(other.mMtx), mLocked(other.mLocked)
{
    other.mLocked = false;
}

MtxAlloc::~MtxAlloc()
{
    unlock();
}

void MtxAlloc::lock()
{
    if (mLocked) return;
    mMtx.lock();
    mLocked = true;
}

bool MtxAlloc::tryLock()
{
    // A guard that holds the lock does not try again: on a recursive mutex that would add a level
    // which the single unlock() leaves held.
    if (!mLocked) mLocked = mMtx.tryLock();
    return mLocked;
}

void MtxAlloc::unlock()
{
    if (!mLocked) return;
    mMtx.unlock();
    mLocked = false;
}

} // namespace ORVIDA

#include "trecdef/trecdef.h"

#include <algorithm>
#include <memory>

#include "dequecompact.h"
#include "fldindex.h"
#include "lockpair.h"
#include "notifying.h"

namespace ORVIDA
{

// One change of the field list, made under the lock. Refused while a change is being told, so
// that the containers hear of one change at a time. Until the outermost change ends, the thread
// making it sees the count as it is and other threads the count from before.
class TRecDef::Change
{
public:
    explicit Change(TRecDef &def) : mDef(def)
    {
        if (mDef.mTelling)
            throw TError("Elem", "%s",
                         Mess->I18N("The fields can not be changed while a change is being told!"));
        if (mDef.mChanges++ == 0)
            mDef.mChanger.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Change()
    {
        if (--mDef.mChanges) return;
        mDef.mSize.store(mDef.mFlds.size(), std::memory_order_release);
        mDef.mChanger.store(std::thread::id(), std::memory_order_relaxed);
    }

    Change(const Change &) = delete;
    Change &operator=(const Change &) = delete;

private:
    TRecDef &mDef;
};

TRecDef::TRecDef(const std::string &name) : mName(name), mIdx(std::make_unique<FldIndex>()) {}

TRecDef::TRecDef(const TRecDef &src) : mName(src.mName), mIdx(std::make_unique<FldIndex>())
{
    Copies copies = copiesOf(src);
    MtxAlloc res = lock();
    Change change(*this);
    std::exception_ptr err; // no containers to throw
    for (auto &fld : copies)
        insert(std::move(fld), -1, err);
}

TRecDef::~TRecDef()
{
    for (;;) {
        TValElem *cnt = nullptr;
        {
            std::lock_guard<std::mutex> hold(mCntrMtx);
            if (mCntr.empty()) break;
            cnt = mCntr.front();
        }
        // Not under a lock: the container detaches itself from here, perhaps via another thread.
        try {
            cnt->defDetach(this);
        } catch (...) {
            // A destructor cannot pass it on; the container is let go all the same.
        }
        // One that stayed attached would otherwise keep this loop going for ever.
        detach(cnt, false);
    }
    fldClear(); // nobody is left to be told, so nothing is thrown
}

MtxAlloc TRecDef::lock() const
{
    return Notifying::lock(mRes);
}

MtxAlloc TRecDef::fldLock() const
{
    return lock();
}

// Copies of the fields of `src`, which is read under its lock (held by the caller or taken here).
TRecDef::Copies TRecDef::copiesOf(const TRecDef &src) const
{
    MtxAlloc res = src.lock();
    Copies copies;
    copies.reserve(src.mFlds.size());
    for (const TFld *fld : src.mFlds)
        copies.push_back(std::make_unique<TFld>(*fld));
    return copies;
}

TRecDef &TRecDef::operator=(const TRecDef &src)
{
    if (this == &src) return *this;

    LockPair locks(&mRes, &src.mRes);
    Change change(*this);
    // The copies first: a lack of memory for them leaves the definition as it was.
    Copies copies = copiesOf(src);
    locks.unlock(&src.mRes); // the containers are told under this definition's lock alone
    // An error from a container leaves the copy whole; the first one is passed on at the end.
    std::exception_ptr err;
    while (!mFlds.empty())
        remove(0, err);
    for (auto &fld : copies)
        insert(std::move(fld), -1, err);
    if (err) std::rethrow_exception(err);
    return *this;
}

unsigned TRecDef::fldAdd(TFld *fld, int pos)
{
    if (!fld) throw TError("Elem", "%s", Mess->I18N("No field to add!"));
    // Claimed in one step, so that two definitions offered the same field by two threads cannot
    // both take it.
    TRecDef *none = nullptr;
    if (!fld->mOwner.compare_exchange_strong(none, this))
        throw TError("Elem", "%s", Mess->I18N("The field belongs to a record definition already!"));
    std::unique_ptr<TFld> owned(fld); // deleted unless listed

    MtxAlloc res = lock();
    Change change(*this);
    std::exception_ptr err;
    unsigned id = insert(std::move(owned), pos, err);
    if (err) std::rethrow_exception(err);
    return id;
}

// Lists `fld`, which this definition owns, at `pos` and tells the containers, unless a field of
// its name is present; returns the index of the field of that name. Within a change; an error of
// a container is kept in `err` unless it holds one already.
unsigned TRecDef::insert(std::unique_ptr<TFld> fld, int pos, std::exception_ptr &err)
{
    unsigned present = mIdx->find(fld->name());
    if (present != FldIndex::npos) return present;

    unsigned id = (pos < 0 || static_cast<size_t>(pos) > mFlds.size()) ? mFlds.size() : pos;
    fld->mOwner.store(this);
    mFlds.insert(mFlds.begin() + id, fld.get());
    TFld *listed = fld.release();
    mIdx->insert(id, listed->name());

    tell(&TValElem::defFldAdded, id, err);
    return id;
}

// Tells the containers attached now, from the first attached to the last, of a change; every
// one is told whatever some of them throw, and the first error is kept in `err` unless it holds
// one already. A container may attach or detach containers meanwhile: one detached before its
// turn is not told, one attached is not due (detach() keeps the part still due exact).
void TRecDef::tell(void (TValElem::*notify)(TRecDef *, unsigned), unsigned id,
                   std::exception_ptr &err)
{
    struct Telling {
        bool &on;
        explicit Telling(bool &flag) : on(flag) { on = true; }
        ~Telling() { on = false; }
    } telling(mTelling);
    std::unique_lock<std::mutex> hold(mCntrMtx);
    mDueNext = 0;
    mDueEnd = mCntr.size();
    while (mDueNext < mDueEnd) {
        TValElem *cnt = mCntr[mDueNext++];
        mCalling = cnt;
        mCallingThread = std::this_thread::get_id();
        hold.unlock();
        try {
            Notifying notifying;
            (cnt->*notify)(this, id);
        } catch (...) {
            if (!err) err = std::current_exception();
        }
        hold.lock();
        mCalling = nullptr;
        if (mCallWaiters) mCntrDone.notify_all();
    }
}

void TRecDef::fldDel(unsigned id)
{
    MtxAlloc res = lock();
    Change change(*this);
    if (id >= mFlds.size()) throw TError("Elem", "%s", Mess->I18N("Error ID!"));
    std::exception_ptr err;
    remove(id, err);
    if (err) std::rethrow_exception(err);
}

// Tells the containers, then removes the field at `id` from the list and deletes it. Within a
// change, so nobody else moves the field meanwhile; an error of a container is kept in `err`
// unless it holds one already.
void TRecDef::remove(unsigned id, std::exception_ptr &err)
{
    tell(&TValElem::defFldRemoving, id, err);
    std::unique_ptr<TFld> fld(mFlds[id]);
    mFlds.erase(mFlds.begin() + id);
    compactAfterRemoval(mFlds, mFldsPeak);
    mIdx->erase(id);
}

void TRecDef::fldClear()
{
    MtxAlloc res = lock();
    Change change(*this);
    std::exception_ptr err;
    while (!mFlds.empty())
        remove(0, err);
    if (err) std::rethrow_exception(err);
}

unsigned TRecDef::fldId(const std::string &name, bool noThrow) const
{
    const size_t hash = FldIndex::hashOf(name);
    mIdx->prefetch(hash);
    MtxAlloc res = lock();
    unsigned id = mIdx->find(name, hash);
    if (id != FldIndex::npos) return id;
    unsigned size = mFlds.size();
    res.unlock();

    if (noThrow) return size;
    throw TError("Elem", Mess->I18N("Element '%s' is not present!"), name.c_str());
}

bool TRecDef::fldPresent(const std::string &name) const
{
    const size_t hash = FldIndex::hashOf(name);
    mIdx->prefetch(hash);
    MtxAlloc res = lock();
    return mIdx->find(name, hash) != FldIndex::npos;
}

void TRecDef::fldList(std::vector<std::string> &list) const
{
    list.clear();
    MtxAlloc res = lock();
    list.reserve(mFlds.size());
    for (const TFld *fld : mFlds)
        list.push_back(fld->name());
}

unsigned TRecDef::fldSize() const
{
    // Only the thread making the change can find itself here: it holds the lock.
    if (mChanger.load(std::memory_order_relaxed) == std::this_thread::get_id()) return mFlds.size();
    return mSize.load(std::memory_order_acquire);
}

TFld &TRecDef::fldAt(unsigned id) const
{
    MtxAlloc res = lock();
    if (id >= mFlds.size()) throw TError("Elem", "%s", Mess->I18N("Error ID!"));
    return *mFlds[id];
}

void TRecDef::valAtt(TValElem *cnt)
{
    if (!cnt) return;
    std::lock_guard<std::mutex> hold(mCntrMtx);
    if (std::find(mCntr.begin(), mCntr.end(), cnt) != mCntr.end())
        throw TError("Elem", "%s", Mess->I18N("Container element already connected!"));
    mCntr.push_back(cnt);
    try {
        cnt->attached(this);
    } catch (...) {
        mCntr.pop_back();
        throw;
    }
}

void TRecDef::valDet(TValElem *cnt)
{
    detach(cnt, !Notifying::active());
}

// Takes `cnt` off the list; with `wait`, also waits until a call of it by another thread has
// returned. A call on this thread is further up its own stack, and not waited for.
void TRecDef::detach(TValElem *cnt, bool wait)
{
    std::unique_lock<std::mutex> hold(mCntrMtx);
    auto it = std::find(mCntr.begin(), mCntr.end(), cnt);
    if (it != mCntr.end()) {
        size_t at = it - mCntr.begin();
        mCntr.erase(it);
        // The part of a change's round still due stays exact, so nobody is skipped or told twice.
        if (at < mDueNext) --mDueNext;
        if (at < mDueEnd) --mDueEnd;
        cnt->detached(this);
    }
    if (!wait) return;
    ++mCallWaiters;
    mCntrDone.wait(hold,
                   [&] { return mCalling != cnt || mCallingThread == std::this_thread::get_id(); });
    --mCallWaiters;
}

// The assignment of `src` to `fld`, a field of this definition: under the lock, and only to a
// name that no other field has, so that names stay unique and the index exact. A rename is a
// change of the list; an assignment under the same name is not.
void TRecDef::fldAssign(TFld &fld, const TFld &src)
{
    MtxAlloc res = lock();
    if (src.name() == fld.name()) {
        fld.assign(src);
        return;
    }
    Change change(*this);
    if (mIdx->find(src.name()) != FldIndex::npos)
        throw TError("Elem", Mess->I18N("Element '%s' is already present!"), src.name().c_str());
    unsigned id = mIdx->find(fld.name());
    fld.assign(src);
    mIdx->rename(id, fld.name());
}

} // namespace ORVIDA

#ifndef ORVIDA_TRECDEF_H
#define ORVIDA_TRECDEF_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "trecdef/io.h"
#include "trecdef/resalloc.h"
#include "trecdef/tcntrnode.h"
#include "trecdef/terror.h"
#include "trecdef/tfld.h"
#include "trecdef/tmess.h"
#include "trecdef/tsys.h"
#include "trecdef/tvalelem.h"
#include "trecdef/xml.h"

namespace ORVIDA
{

class FldIndex;

// The definition of a record: a name and an ordered list of uniquely named fields, which it
// owns. Attached value containers are told of every added and removed field; they are not owned.
//
// Locking. One recursive lock guards the field list. Each change of it (an add, a removal, a
// clearing, a rename, an assignment) is made whole under it: other threads see the definition
// as it was before the change or after it, never between, fldSize() included. The containers are
// told while it is held, in the order of attachment, so they may call back into the definition
// on the same thread. The list of attached containers has a small lock of its own, held only
// for its bookkeeping, never while a container is called or another lock waited for.
//
// Notifications. A container is told of one change at a time, so that what it is told, applied
// in order to a copy of the field list, gives the definition's list, and the index it is told is
// valid for fldAt() while it is told. The rule of what a notification may call, so that it never
// waits for the lock of another definition (whose holder may be waiting for the definition that
// tells, and both threads would hang):
//   - The definition telling it: anything (reads, a copy, its fields' setters) but a change of
//     its field list (fldAdd(), fldDel(), fldClear(), a rename through a field's assignment, an
//     assignment to the definition), which is refused with a TError "Elem"; the change being
//     told goes on unaffected, unless the container lets the error leave its notification (see
//     fldAdd()).
//   - valAtt() and valDet() of any definition, and the destruction of any container, itself
//     included: these wait for no definition's lock.
//   - Anything else that needs another definition's lock (its other calls but fldSize(); a copy
//     of it, an assignment to or from it; its fields' setters, assignments and texts; its
//     fldLock()) takes that lock only if it is free, or already this thread's, at that moment;
//     otherwise it is refused with a TError "Elem" instead of waiting.
class TRecDef
{
    friend class TFld;
    friend class TValElem;

public:
    explicit TRecDef(const std::string &name = "");
    // Same name and fields; no containers.
    TRecDef(const TRecDef &src);
    virtual ~TRecDef();

    // Replaces the fields by copies of the source's (telling this definition's containers of the
    // removals and then of the additions); the name and the containers stay. The source's lock
    // and the target's are taken in a fixed order, so that a = b and b = a on two threads cannot
    // wait for each other; the copies are made first, under both, and the source is let go before
    // the containers are told. Whole or not at all: when the copies cannot be made (no memory),
    // the definition is left as it was and nobody is told; once they are made, every container
    // is told of every removal and addition whatever some of them throw, the definition ends as
    // the copy, and the first error is passed on.
    TRecDef &operator=(const TRecDef &src);

    const std::string &name() const { return mName; }

    // Takes ownership of `fld`: a field whose name is present already is deleted and the present
    // field's index returned. A negative position or one past the end appends. A null field, or
    // one that belongs to a definition already (this one included), is refused with a TError and
    // left where it is. Returns the index the field has when the call returns. An error thrown by
    // a container leaves the field added: the containers after it are still told, and the first
    // error is passed on.
    unsigned fldAdd(TFld *fld, int pos = -1);
    // An error thrown by a container leaves the field removed: the containers after it are still
    // told, and the first error is passed on.
    void fldDel(unsigned id);
    // Removes every field, the first each time, telling every container of each as fldDel()
    // does; the first error of a container is passed on at the end.
    void fldClear();
    // The index of the field of that name; fldSize() or a TError when there is none.
    unsigned fldId(const std::string &name, bool noThrow = false) const;
    bool fldPresent(const std::string &name) const;
    void fldList(std::vector<std::string> &list) const;
    // Without the lock: the count after the last change, which another thread may make at once
    // unless fldLock() is held. The thread making a change, and the containers it tells, see the
    // count as it is.
    unsigned fldSize() const;
    // The field at `id`, a TError past the end. The reference is good while the field is listed.
    TFld &fldAt(unsigned id) const;
    // Holds this definition's lock until the guard goes or unlock()s. A caller that walks the
    // fields by index, or keeps a field from fldAt(), while other threads add or delete fields,
    // holds it around the walk:
    //     MtxAlloc guard = def.fldLock();
    //     for (unsigned i = 0; i < def.fldSize(); ++i)
    //         use(def.fldAt(i));
    // The lock is recursive: the definition's own calls work under it on the same thread. Every
    // other thread that calls the definition waits meanwhile, so hold it briefly.
    [[nodiscard]] MtxAlloc fldLock() const;

    // Each change is told to the containers attached when it begins, in the order of attachment;
    // one detached before its turn is not told, one attached meanwhile hears from the next change.
    // When valDet() returns, the definition starts no call of the container; outside a
    // notification it also waits until a call that another thread is making of it has returned
    // (inside one it does not wait, so that two threads cannot wait for each other). A container
    // is detached by its destructor at the latest (see TValElem::detachAll()).
    void valAtt(TValElem *cnt);
    void valDet(TValElem *cnt);

private:
    class Change; // one change of the field list being made

    using Copies = std::vector<std::unique_ptr<TFld>>;
    MtxAlloc lock() const;
    Copies copiesOf(const TRecDef &src) const;
    unsigned insert(std::unique_ptr<TFld> fld, int pos, std::exception_ptr &err);
    void remove(unsigned id, std::exception_ptr &err);
    void tell(void (TValElem::*notify)(TRecDef *, unsigned), unsigned id, std::exception_ptr &err);
    void detach(TValElem *cnt, bool wait);
    void fldAssign(TFld &fld, const TFld &src);

    std::string mName;
    // A deque: a change at either end moves no other entry, one inside moves the shorter side.
    std::deque<TFld *> mFlds;
    size_t mFldsPeak = 0; // mFlds's largest size since it was last compacted
    // Name -> position, beside the list. Behind a pointer, so that its header stays private.
    const std::unique_ptr<FldIndex> mIdx;
    std::atomic<unsigned> mSize{0};          // the count shown to other threads
    std::atomic<std::thread::id> mChanger{}; // the thread making a change, if any
    unsigned mChanges = 0;                   // changes in progress, nested on that thread
    bool mTelling = false;                   // a change is being told; under mRes

    // The containers, under mCntrMtx, so that they can be attached and detached from
    // notifications of other definitions without that definition's lock.
    std::mutex mCntrMtx;
    std::condition_variable mCntrDone; // a call of a container has returned
    std::vector<TValElem *> mCntr;
    // A change being told: the containers mCntr[mDueNext] to before mCntr[mDueEnd] are due, and
    // mCalling, if any, is being called by mCallingThread.
    size_t mDueNext = 0, mDueEnd = 0;
    TValElem *mCalling = nullptr;
    std::thread::id mCallingThread;
    unsigned mCallWaiters = 0; // threads waiting for mCalling to return
    mutable ResMtx mRes{true};
};

} // namespace ORVIDA

#endif

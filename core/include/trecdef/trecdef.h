#ifndef ORVIDA_TRECDEF_H
#define ORVIDA_TRECDEF_H

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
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
// Locking. One recursive lock guards the lists. Each change of the field list (an add, a
// removal, a clearing, a rename, an assignment) is made whole under it: other threads see the
// definition as it was before the change or after it, never between, fldSize() included. The
// containers are told while it is held, in the order of attachment, so they may call back into
// the definition on the same thread. A container must not, from a notification, lock another
// record definition that other threads use (call its fldAdd(), copy it, set one of its fields):
// that definition's lock holder may be waiting for this one meanwhile, and both threads hang.
//
// Notifications. A container is told of one change at a time, so that what it is told, applied
// in order to a copy of the field list, gives the definition's list, and the index it is told is
// valid for fldAt() while it is told. It may read the definition from its notification (fldAt(),
// fldSize(), fldId(), fldList(), a copy of the definition), attach or detach containers and set
// the fields' members, but a change of the field list from there (fldAdd(), fldDel(),
// fldClear(), a rename through a field's assignment, an assignment to the definition) is refused
// with a TError "Elem"; the change being told goes on unaffected, unless the container lets the
// error leave its notification (see fldAdd() and fldDel()).
class TRecDef
{
    friend class TFld;

public:
    explicit TRecDef(const std::string &name = "");
    // Same name and fields; no containers.
    TRecDef(const TRecDef &src);
    virtual ~TRecDef();

    // Replaces the fields by copies of the source's (telling this definition's containers of the
    // removals and then of the additions); the name and the containers stay. The source is read
    // under its lock and the target changed under its own, the two taken in a fixed order, so
    // that a = b and b = a on two threads cannot wait for each other. The removals are told while
    // both are held, the additions under the target's alone.
    TRecDef &operator=(const TRecDef &src);

    const std::string &name() const { return mName; }

    // Takes ownership of `fld`: a field whose name is present already is deleted and the present
    // field's index returned. A negative position or one past the end appends. A null field, or
    // one that belongs to a definition already (this one included), is refused with a TError and
    // left where it is. Returns the index the field has when the call returns. An error thrown by
    // a container leaves the field added: the containers after it are still told, and the first
    // error is passed on.
    unsigned fldAdd(TFld *fld, int pos = -1);
    // An error thrown by a container leaves the field in place and the containers after it
    // untold; those told before it have heard of a removal that did not happen, so containers
    // should not throw from defFldRemoving().
    void fldDel(unsigned id);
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
    [[nodiscard]] MtxAlloc fldLock() const { return MtxAlloc(mRes, true); }

    // Each change is told to the containers attached when it begins, in the order of attachment;
    // one detached before its turn is not told, one attached meanwhile hears from the next change.
    // A container is detached by its destructor at the latest.
    void valAtt(TValElem *cnt);
    void valDet(TValElem *cnt);

private:
    class Change; // one change of the field list being made

    using Copies = std::vector<std::unique_ptr<TFld>>;
    Copies copiesOf(const TRecDef &src) const;
    unsigned insert(std::unique_ptr<TFld> fld, int pos, std::exception_ptr &err);
    void remove(unsigned id);
    void tell(void (TValElem::*notify)(TRecDef *, unsigned), unsigned id, std::exception_ptr *err);
    void fldAssign(TFld &fld, const TFld &src);

    std::string mName;
    std::deque<TFld *> mFlds; // a deque: clearing from the front costs no moves
    // Name -> position, beside the list. Behind a pointer, so that its header stays private.
    const std::unique_ptr<FldIndex> mIdx;
    std::atomic<unsigned> mSize{0};          // the count shown to other threads
    std::atomic<std::thread::id> mChanger{}; // the thread making a change, if any
    unsigned mChanges = 0;                   // changes in progress, nested on that thread
    std::vector<TValElem *> mCntr;
    // A change being told: the containers mCntr[mDueNext] to before mCntr[mDueEnd] are due.
    bool mTelling = false;
    size_t mDueNext = 0, mDueEnd = 0;
    mutable ResMtx mRes{true};
};

} // namespace ORVIDA

#endif

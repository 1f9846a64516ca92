#ifndef ORVIDA_TRECDEF_H
#define ORVIDA_TRECDEF_H

#include <atomic>
#include <deque>
#include <memory>
#include <string>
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
// One recursive lock guards the lists, and the containers are told while it is held, so they may
// call back into the definition on the same thread.
class TRecDef
{
    friend class TFld;

public:
    explicit TRecDef(const std::string &name = "");
    // Same name and fields; no containers.
    TRecDef(const TRecDef &src);
    virtual ~TRecDef();

    // Replaces the fields by copies of the source's (telling this definition's containers); the
    // name and the containers stay.
    TRecDef &operator=(const TRecDef &src);

    const std::string &name() const { return mName; }

    // Takes ownership of `fld`: a field whose name is present already is deleted and the present
    // field's index returned. A negative position or one past the end appends. A null field, or
    // one that belongs to a definition already (this one included), is refused with a TError and
    // left where it is.
    unsigned fldAdd(TFld *fld, int pos = -1);
    void fldDel(unsigned id);
    void fldClear();
    // The index of the field of that name; fldSize() or a TError when there is none.
    unsigned fldId(const std::string &name, bool noThrow = false) const;
    bool fldPresent(const std::string &name) const;
    void fldList(std::vector<std::string> &list) const;
    // Without the lock: a count that another thread may change at once, unless fldLock() is held.
    unsigned fldSize() const { return mSize.load(std::memory_order_acquire); }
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
    void valAtt(TValElem *cnt);
    void valDet(TValElem *cnt);

private:
    class Round; // one change being told to the containers

    void fldAssign(TFld &fld, const TFld &src);
    void fldErase(unsigned id);

    std::string mName;
    std::deque<TFld *> mFlds; // a deque: clearing from the front costs no moves
    // Name -> position, beside the list. Behind a pointer, so that its header stays private.
    const std::unique_ptr<FldIndex> mIdx;
    std::atomic<unsigned> mSize{0};
    std::vector<TValElem *> mCntr;
    std::vector<Round *> mRounds; // the changes being told, the innermost last
    mutable ResMtx mRes{true};
};

} // namespace ORVIDA

#endif

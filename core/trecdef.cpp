#include "trecdef/trecdef.h"

#include <algorithm>
#include <memory>

#include "fldindex.h"

namespace ORVIDA
{

// One change being told to the containers, from the first attached to the last. A container may
// call back into the definition from its notification: valDet() and fldErase() keep the part of
// the list still due and the field concerned exact, so that nobody is skipped or told twice. A
// container that has the field deleted ends the change: the containers still due have been told
// of that deletion, and a field that is gone cannot be shown to them.
class TRecDef::Round
{
public:
    Round(TRecDef &def, TFld *field) : fld(field), mDef(def), mEnd(def.mCntr.size())
    {
        mDef.mRounds.push_back(this);
    }
    // Rounds nest on the one thread that holds the lock, so they end in reverse order.
    ~Round() { mDef.mRounds.pop_back(); }

    Round(const Round &) = delete;
    Round &operator=(const Round &) = delete;

    void tell(void (TValElem::*notify)(TRecDef *, unsigned), unsigned id)
    {
        while (fld && mNext < mEnd)
            (mDef.mCntr[mNext++]->*notify)(&mDef, id);
    }
    // The container at `at` has left the list.
    void detached(size_t at)
    {
        if (at < mNext) --mNext;
        if (at < mEnd) --mEnd;
    }

    TFld *fld; // the field concerned; null once a container has had it deleted

private:
    TRecDef &mDef;
    size_t mNext = 0; // the containers mCntr[mNext] to before mCntr[mEnd] are still due
    size_t mEnd;
};

TRecDef::TRecDef(const std::string &name) : mName(name), mIdx(std::make_unique<FldIndex>()) {}

TRecDef::TRecDef(const TRecDef &src) : mName(src.mName), mIdx(std::make_unique<FldIndex>())
{
    *this = src;
}

TRecDef::~TRecDef()
{
    for (;;) {
        TValElem *cnt = nullptr;
        {
            MtxAlloc res(mRes, true);
            if (mCntr.empty()) break;
            cnt = mCntr.front();
        }
        // Not under the lock: the container detaches itself from here, perhaps via another thread.
        try {
            cnt->defDetach(this);
        } catch (...) {
            // A destructor cannot pass it on; the container is let go all the same.
        }
        // One that stayed attached would otherwise keep this loop going for ever.
        valDet(cnt);
    }
    fldClear();
}

TRecDef &TRecDef::operator=(const TRecDef &src)
{
    if (this == &src) return *this;

    // Copies taken under the source's lock alone, so two definitions assigned to each other from
    // two threads cannot deadlock.
    std::vector<std::unique_ptr<TFld>> copies;
    {
        MtxAlloc res(src.mRes, true);
        copies.reserve(src.mFlds.size());
        for (const TFld *fld : src.mFlds)
            copies.push_back(std::make_unique<TFld>(*fld, fld->name().c_str()));
    }

    fldClear();
    for (auto &fld : copies)
        fldAdd(fld.release());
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

    MtxAlloc res(mRes, true);
    unsigned present = mIdx->find(fld->name());
    if (present != FldIndex::npos) return present;

    unsigned id = (pos < 0 || static_cast<size_t>(pos) > mFlds.size()) ? mFlds.size() : pos;
    mFlds.insert(mFlds.begin() + id, fld);
    owned.release();
    mIdx->insert(id, fld->name());
    mSize.store(mFlds.size(), std::memory_order_release);

    Round round(*this, fld);
    round.tell(&TValElem::defFldAdded, id);
    return id;
}

void TRecDef::fldDel(unsigned id)
{
    MtxAlloc res(mRes, true);
    if (id >= mFlds.size()) throw TError("Elem", "%s", Mess->I18N("Error ID!"));

    Round round(*this, mFlds[id]);
    round.tell(&TValElem::defFldRemoving, id);
    // A container may have moved the field, or had it deleted, meanwhile.
    if (!round.fld) return;
    if (id >= mFlds.size() || mFlds[id] != round.fld) id = mIdx->find(round.fld->name());
    fldErase(id);
}

// Removes the field at `id` from the list and deletes it.
void TRecDef::fldErase(unsigned id)
{
    TFld *fld = mFlds[id];
    mFlds.erase(mFlds.begin() + id);
    mIdx->erase(id);
    mSize.store(mFlds.size(), std::memory_order_release);
    for (Round *round : mRounds)
        if (round->fld == fld) round->fld = nullptr;
    delete fld;
}

void TRecDef::fldClear()
{
    MtxAlloc res(mRes, true);
    while (!mFlds.empty())
        fldDel(0);
}

unsigned TRecDef::fldId(const std::string &name, bool noThrow) const
{
    const size_t hash = FldIndex::hashOf(name);
    mIdx->prefetch(hash);
    MtxAlloc res(mRes, true);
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
    MtxAlloc res(mRes, true);
    return mIdx->find(name, hash) != FldIndex::npos;
}

void TRecDef::fldList(std::vector<std::string> &list) const
{
    list.clear();
    MtxAlloc res(mRes, true);
    list.reserve(mFlds.size());
    for (const TFld *fld : mFlds)
        list.push_back(fld->name());
}

TFld &TRecDef::fldAt(unsigned id) const
{
    MtxAlloc res(mRes, true);
    if (id >= mFlds.size()) throw TError("Elem", "%s", Mess->I18N("Error ID!"));
    return *mFlds[id];
}

void TRecDef::valAtt(TValElem *cnt)
{
    if (!cnt) return;
    MtxAlloc res(mRes, true);
    if (std::find(mCntr.begin(), mCntr.end(), cnt) != mCntr.end())
        throw TError("Elem", "%s", Mess->I18N("Container element already connected!"));
    mCntr.push_back(cnt);
}

void TRecDef::valDet(TValElem *cnt)
{
    MtxAlloc res(mRes, true);
    auto it = std::find(mCntr.begin(), mCntr.end(), cnt);
    if (it == mCntr.end()) return;
    size_t at = it - mCntr.begin();
    mCntr.erase(it);
    for (Round *round : mRounds)
        round->detached(at);
}

// The assignment of `src` to `fld`, a field of this definition: under the lock, and only to a
// name that no other field has, so that names stay unique and the index exact.
void TRecDef::fldAssign(TFld &fld, const TFld &src)
{
    MtxAlloc res(mRes, true);
    if (src.name() == fld.name()) {
        fld.assign(src);
        return;
    }
    if (mIdx->find(src.name()) != FldIndex::npos)
        throw TError("Elem", Mess->I18N("Element '%s' is already present!"), src.name().c_str());
    unsigned id = mIdx->find(fld.name());
    fld.assign(src);
    mIdx->rename(id, fld.name());
}

} // namespace ORVIDA

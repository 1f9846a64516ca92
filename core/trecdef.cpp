#include "trecdef/trecdef.h"

#include <algorithm>
#include <memory>

#include "fldindex.h"

namespace ORVIDA
{

namespace
{

FldIndex::NameAt namesOf(const std::vector<TFld *> &flds)
{
    return [&flds](unsigned pos) -> const std::string & { return flds[pos]->name(); };
}

} // namespace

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
        MtxAlloc res(mRes, true);
        auto it = std::find(mCntr.begin(), mCntr.end(), cnt);
        if (it != mCntr.end()) mCntr.erase(it);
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
    MtxAlloc res(mRes, true);

    // The same object added again must not be deleted while it is listed.
    if (fld->mOwner == this) return posOf(fld, fld->name());

    unsigned present = mIdx->find(fld->name());
    if (present != FldIndex::npos) {
        delete fld;
        return present;
    }

    unsigned id = (pos < 0 || static_cast<size_t>(pos) > mFlds.size()) ? mFlds.size() : pos;
    mFlds.insert(mFlds.begin() + id, fld);
    fld->mOwner = this;
    mIdx->insert(id, fld->name());
    mSize.store(mFlds.size(), std::memory_order_release);

    for (size_t i = 0; i < mCntr.size(); ++i)
        mCntr[i]->defFldAdded(this, id);

    return id;
}

void TRecDef::fldDel(unsigned id)
{
    MtxAlloc res(mRes, true);
    if (id >= mFlds.size()) throw TError("Elem", "%s", Mess->I18N("Error ID!"));

    TFld *fld = mFlds[id];
    for (size_t i = 0; i < mCntr.size(); ++i)
        mCntr[i]->defFldRemoving(this, id);

    // A container may have changed the list from its notification.
    if (id >= mFlds.size() || mFlds[id] != fld) {
        auto it = std::find(mFlds.begin(), mFlds.end(), fld);
        if (it == mFlds.end()) return;
        id = it - mFlds.begin();
    }

    mFlds.erase(mFlds.begin() + id);
    mIdx->erase(id, fld->name(), namesOf(mFlds));
    mSize.store(mFlds.size(), std::memory_order_release);
    delete fld;
}

void TRecDef::fldClear()
{
    MtxAlloc res(mRes, true);
    while (!mFlds.empty()) {
        if (mCntr.empty()) {
            // Nobody to tell: no need to move the remaining fields once per deletion.
            for (TFld *fld : mFlds)
                delete fld;
            mFlds.clear();
            mIdx->clear();
            mSize.store(0, std::memory_order_release);
            break;
        }
        fldDel(0);
    }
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
    if (it != mCntr.end()) mCntr.erase(it);
}

// Called by TFld's assignment, under this lock, once the field already carries its new name.
void TRecDef::fldRenamed(TFld *fld, const std::string &oldName)
{
    MtxAlloc res(mRes, true);
    unsigned id = posOf(fld, oldName);
    if (id < mFlds.size()) mIdx->rename(id, oldName, fld->name(), namesOf(mFlds));
}

// Where `fld`, indexed under `name`, is now; the list's size when it is not listed.
unsigned TRecDef::posOf(const TFld *fld, const std::string &name) const
{
    unsigned id = mIdx->find(name);
    if (id != FldIndex::npos && mFlds[id] == fld) return id;
    return std::find(mFlds.begin(), mFlds.end(), fld) - mFlds.begin();
}

} // namespace ORVIDA

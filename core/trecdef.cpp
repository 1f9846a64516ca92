#include "trecdef.h"

#include <algorithm>
#include <memory>

namespace ORVIDA
{

TRecDef::TRecDef(const std::string &name) : mName(name) {}

TRecDef::TRecDef(const TRecDef &src) : mName(src.mName)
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
        for (const Entry &e : src.mFlds)
            copies.push_back(std::make_unique<TFld>(*e.fld, e.fld->name().c_str()));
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
    if (fld->mOwner == this) return entryOf(fld, fld->name());

    auto it = mIdx.find(fld->name());
    if (it != mIdx.end()) {
        delete fld;
        return it->second;
    }

    unsigned id = (pos < 0 || static_cast<size_t>(pos) > mFlds.size()) ? mFlds.size() : pos;
    mFlds.insert(mFlds.begin() + id, Entry{fld, nullptr});
    fld->mOwner = this;
    renumberFrom(id + 1);
    index(id);
    mSize.store(mFlds.size(), std::memory_order_release);

    for (size_t i = 0; i < mCntr.size(); ++i)
        mCntr[i]->defFldAdded(this, id);

    return id;
}

void TRecDef::fldDel(unsigned id)
{
    MtxAlloc res(mRes, true);
    if (id >= mFlds.size()) throw TError("Elem", "%s", Mess->I18N("Error ID!"));

    TFld *fld = mFlds[id].fld;
    for (size_t i = 0; i < mCntr.size(); ++i)
        mCntr[i]->defFldRemoving(this, id);

    // A container may have changed the list from its notification.
    if (id >= mFlds.size() || mFlds[id].fld != fld) {
        auto it = std::find_if(mFlds.begin(), mFlds.end(),
                               [fld](const Entry &e) { return e.fld == fld; });
        if (it == mFlds.end()) return;
        id = it - mFlds.begin();
    }

    unindex(id, fld->name());
    mFlds.erase(mFlds.begin() + id);
    renumberFrom(id);
    mSize.store(mFlds.size(), std::memory_order_release);
    delete fld;
}

void TRecDef::fldClear()
{
    MtxAlloc res(mRes, true);
    while (!mFlds.empty()) {
        if (mCntr.empty()) {
            // Nobody to tell: no need to move the remaining fields once per deletion.
            for (const Entry &e : mFlds)
                delete e.fld;
            mFlds.clear();
            mIdx.clear();
            mShadowed = 0;
            mSize.store(0, std::memory_order_release);
            break;
        }
        fldDel(0);
    }
}

unsigned TRecDef::fldId(const std::string &name, bool noThrow) const
{
    MtxAlloc res(mRes, true);
    auto it = mIdx.find(name);
    if (it != mIdx.end()) return it->second;
    unsigned size = mFlds.size();
    res.unlock();

    if (noThrow) return size;
    throw TError("Elem", Mess->I18N("Element '%s' is not present!"), name.c_str());
}

bool TRecDef::fldPresent(const std::string &name) const
{
    MtxAlloc res(mRes, true);
    return mIdx.find(name) != mIdx.end();
}

void TRecDef::fldList(std::vector<std::string> &list) const
{
    list.clear();
    MtxAlloc res(mRes, true);
    list.reserve(mFlds.size());
    for (const Entry &e : mFlds)
        list.push_back(e.fld->name());
}

TFld &TRecDef::fldAt(unsigned id) const
{
    if (id >= mFlds.size()) throw TError("Elem", "%s", Mess->I18N("Error ID!"));
    return *mFlds[id].fld;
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
    unsigned id = entryOf(fld, oldName);
    if (id >= mFlds.size()) return;
    unindex(id, oldName);
    index(id);
}

// Where `fld`, listed under `name`, is now; the list's size when it is not listed.
unsigned TRecDef::entryOf(const TFld *fld, const std::string &name) const
{
    auto it = mIdx.find(name);
    if (it != mIdx.end() && mFlds[it->second].fld == fld) return it->second;
    for (size_t i = 0; i < mFlds.size(); ++i)
        if (mFlds[i].fld == fld) return i;
    return mFlds.size();
}

// Puts the field at `id` into the name index, or shadows it behind an earlier field of its name.
void TRecDef::index(unsigned id)
{
    auto ins = mIdx.try_emplace(mFlds[id].fld->name(), id);
    auto it = ins.first;
    if (ins.second) {
        mFlds[id].idx = &it->second;
        return;
    }
    ++mShadowed;
    if (it->second < id) {
        mFlds[id].idx = nullptr;
        return;
    }
    mFlds[it->second].idx = nullptr;
    it->second = id;
    mFlds[id].idx = &it->second;
}

// Takes the field at `id`, listed under `name`, out of the index; a later field of that name
// takes its place.
void TRecDef::unindex(unsigned id, const std::string &name)
{
    if (!mFlds[id].idx) {
        --mShadowed;
        return;
    }
    mIdx.erase(name);
    mFlds[id].idx = nullptr;
    if (!mShadowed) return;
    for (size_t i = id + 1; i < mFlds.size(); ++i)
        if (mFlds[i].fld->name() == name) {
            mFlds[i].idx = &mIdx.emplace(name, i).first->second;
            --mShadowed;
            break;
        }
}

void TRecDef::renumberFrom(unsigned id)
{
    for (size_t i = id; i < mFlds.size(); ++i)
        if (mFlds[i].idx) *mFlds[i].idx = i;
}

} // namespace ORVIDA

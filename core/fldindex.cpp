#include "fldindex.h"

#include <utility>

namespace ORVIDA
{

size_t FldIndex::hashOf(const std::string &name)
{
    return std::hash<std::string>()(name);
}

unsigned FldIndex::find(const std::string &name, size_t hash) const
{
    if (mTable.empty()) return npos;
    return mTable[probe(name, hash)].pos;
}

void FldIndex::publish()
{
    mPublishedMask.store(mTable.empty() ? 0 : mTable.size() - 1, std::memory_order_relaxed);
    mPublished.store(mTable.empty() ? nullptr : mTable.data(), std::memory_order_relaxed);
}

void FldIndex::insert(unsigned pos, const std::string &name)
{
    mSlotOf.insert(mSlotOf.begin() + pos, npos);
    renumberFrom(pos + 1);
    index(pos, name);
}

void FldIndex::erase(unsigned pos, const std::string &name, const NameAt &nameAt)
{
    size_t slot = mSlotOf[pos];
    mSlotOf.erase(mSlotOf.begin() + pos);
    renumberFrom(pos);
    if (slot == npos)
        --mShadowed;
    else
        release(slot, name, pos, nameAt);
}

void FldIndex::rename(unsigned pos, const std::string &oldName, const std::string &newName,
                      const NameAt &nameAt)
{
    size_t slot = mSlotOf[pos];
    if (slot == npos)
        --mShadowed;
    else {
        mSlotOf[pos] = npos;
        release(slot, oldName, pos + 1, nameAt);
    }
    index(pos, newName);
}

void FldIndex::clear()
{
    std::vector<Slot>().swap(mTable);
    std::vector<unsigned>().swap(mSlotOf);
    mUsed = 0;
    mShadowed = 0;
    publish();
}

// The slot holding `name`, or the free slot that ends its probe sequence.
size_t FldIndex::probe(const std::string &name, size_t hash) const
{
    size_t mask = mTable.size() - 1;
    size_t slot = hash & mask;
    while (mTable[slot].pos != npos && (mTable[slot].hash != hash || mTable[slot].name != name))
        slot = (slot + 1) & mask;
    return slot;
}

// Indexes the element at `pos`, or shadows it behind an earlier element of the same name.
void FldIndex::index(unsigned pos, const std::string &name)
{
    if ((mUsed + 1) * 2 > mTable.size()) grow();
    size_t hash = hashOf(name);
    size_t slot = probe(name, hash);
    Slot &s = mTable[slot];
    if (s.pos == npos) {
        s.hash = hash;
        s.pos = pos;
        s.name = name;
        mSlotOf[pos] = slot;
        ++mUsed;
        return;
    }
    ++mShadowed;
    if (s.pos < pos) return;
    mSlotOf[s.pos] = npos;
    s.pos = pos;
    mSlotOf[pos] = slot;
}

// Frees `slot`, held by `name`, unless a shadowed element of that name from `from` on takes it.
void FldIndex::release(size_t slot, const std::string &name, unsigned from, const NameAt &nameAt)
{
    if (mShadowed)
        for (unsigned i = from; i < mSlotOf.size(); ++i)
            if (mSlotOf[i] == npos && nameAt(i) == name) {
                mTable[slot].pos = i;
                mSlotOf[i] = slot;
                --mShadowed;
                return;
            }
    removeSlot(slot);
}

// Backward-shift deletion: later members of the probe run move into the hole when their home
// slot allows, so no probe sequence is ever cut short.
void FldIndex::removeSlot(size_t slot)
{
    size_t mask = mTable.size() - 1;
    size_t hole = slot;
    for (size_t i = (hole + 1) & mask; mTable[i].pos != npos; i = (i + 1) & mask) {
        size_t home = mTable[i].hash & mask;
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            mTable[hole] = std::move(mTable[i]);
            mSlotOf[mTable[hole].pos] = hole;
            hole = i;
        }
    }
    mTable[hole].pos = npos;
    mTable[hole].name.clear();
    --mUsed;
}

void FldIndex::grow()
{
    std::vector<Slot> old(mTable.empty() ? 16 : mTable.size() * 2);
    old.swap(mTable);
    size_t mask = mTable.size() - 1;
    for (Slot &s : old) {
        if (s.pos == npos) continue;
        size_t slot = s.hash & mask;
        while (mTable[slot].pos != npos)
            slot = (slot + 1) & mask;
        mSlotOf[s.pos] = slot;
        mTable[slot] = std::move(s);
    }
    publish();
}

void FldIndex::renumberFrom(unsigned pos)
{
    for (unsigned i = pos; i < mSlotOf.size(); ++i)
        if (mSlotOf[i] != npos) mTable[mSlotOf[i]].pos = i;
}

} // namespace ORVIDA

#include "fldindex.h"

#include <functional>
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
    const Slot &s = mTable[probe(name, hash)];
    return s.num && posOf(s) < mSlotOf.size() ? static_cast<unsigned>(posOf(s)) : npos;
}

void FldIndex::publish()
{
    mPublishedMask.store(mTable.empty() ? 0 : mTable.size() - 1, std::memory_order_relaxed);
    mPublished.store(mTable.empty() ? nullptr : mTable.data(), std::memory_order_relaxed);
}

void FldIndex::insert(unsigned pos, const std::string &name)
{
    // Only the later elements move: the base never goes down, or it would bring stale
    // elements back into the list.
    renumber(pos, mSlotOf.size(), 1);
    mSlotOf.insert(mSlotOf.begin() + pos, 0);
    place(pos, name);
}

void FldIndex::erase(unsigned pos)
{
    if (pos == 0) {
        ++mBase;
        ++mStale;
        mSlotOf.pop_front();
        if (mSlotOf.empty()) clear();
        return;
    }
    removeSlot(mSlotOf[pos]);
    unsigned size = mSlotOf.size();
    if (pos < size - 1 - pos) {
        // The elements before `pos` keep their positions under a base one higher.
        ++mBase;
        renumber(0, pos, 1);
    } else
        renumber(pos + 1, size, -1);
    mSlotOf.erase(mSlotOf.begin() + pos);
}

void FldIndex::rename(unsigned pos, const std::string &name)
{
    removeSlot(mSlotOf[pos]);
    place(pos, name);
}

void FldIndex::clear()
{
    std::vector<Slot>().swap(mTable);
    std::deque<unsigned>().swap(mSlotOf);
    mUsed = 0;
    mStale = 0;
    mBase = 1;
    publish();
}

// The slot holding `name`, stale or not, or the free slot that ends its probe sequence.
size_t FldIndex::probe(const std::string &name, size_t hash) const
{
    size_t mask = mTable.size() - 1;
    size_t slot = hash & mask;
    while (mTable[slot].num && (mTable[slot].hash != hash || mTable[slot].name != name))
        slot = (slot + 1) & mask;
    return slot;
}

// Indexes `name` at `pos`, whose entry in mSlotOf is there already.
void FldIndex::place(unsigned pos, const std::string &name)
{
    if ((mUsed + 1) * 2 > mTable.size()) rebuild();
    size_t hash = hashOf(name);
    size_t slot = probe(name, hash);
    Slot &s = mTable[slot];
    if (s.num)
        --mStale; // the name comes back to its stale slot
    else {
        s.hash = hash;
        s.name = name;
        ++mUsed;
    }
    s.num = mBase + pos;
    mSlotOf[pos] = slot;
}

// Backward-shift deletion: later members of the probe run move into the hole when their home
// slot allows, so no probe sequence is ever cut short.
void FldIndex::removeSlot(size_t slot)
{
    size_t mask = mTable.size() - 1;
    size_t hole = slot;
    for (size_t i = (hole + 1) & mask; mTable[i].num; i = (i + 1) & mask) {
        size_t home = mTable[i].hash & mask;
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            mTable[hole] = std::move(mTable[i]);
            uint64_t pos = posOf(mTable[hole]);
            if (pos < mSlotOf.size()) mSlotOf[pos] = hole;
            hole = i;
        }
    }
    mTable[hole].num = 0;
    mTable[hole].name.clear();
    --mUsed;
}

// A new table without the stale slots: twice as large unless they made up much of the old one.
void FldIndex::rebuild()
{
    size_t live = mUsed - mStale;
    size_t size = mTable.empty() ? 16 : mTable.size();
    if ((live + 1) * 4 > size) size *= 2;
    std::vector<Slot> old(size);
    old.swap(mTable);
    size_t mask = mTable.size() - 1;
    for (Slot &s : old) {
        if (!s.num || posOf(s) >= mSlotOf.size()) continue;
        size_t slot = s.hash & mask;
        while (mTable[slot].num)
            slot = (slot + 1) & mask;
        mSlotOf[posOf(s)] = slot;
        mTable[slot] = std::move(s);
    }
    mUsed = live;
    mStale = 0;
    publish();
}

// Adds `delta` to the numbers of the positions from `from` to before `to`.
void FldIndex::renumber(unsigned from, unsigned to, int delta)
{
    for (auto it = mSlotOf.begin() + from, end = mSlotOf.begin() + to; it != end; ++it)
        mTable[*it].num += delta;
}

} // namespace ORVIDA

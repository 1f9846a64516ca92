#include "fldindex.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "dequecompact.h"

namespace ORVIDA
{

namespace
{

constexpr size_t minTable = 16;

} // namespace

size_t FldIndex::hashOf(const std::string &name)
{
    return std::hash<std::string>()(name);
}

unsigned FldIndex::find(const std::string &name, size_t hash) const
{
    if (mTable.empty()) return npos;
    const Slot &s = mTable[probe(name, hash)];
    return s.num ? static_cast<unsigned>(posOf(s)) : npos;
}

void FldIndex::publish()
{
    mPublishedMask.store(mTable.empty() ? 0 : mTable.size() - 1, std::memory_order_relaxed);
    mPublished.store(mTable.empty() ? nullptr : mTable.data(), std::memory_order_relaxed);
}

void FldIndex::insert(unsigned pos, const std::string &name)
{
    unsigned size = mSlotOf.size();
    if (pos < size - pos && mBase > 1) {
        // The elements before `pos` keep their positions under a base one lower.
        --mBase;
        renumber(0, pos, -1);
    } else
        renumber(pos, size, 1);
    mSlotOf.insert(mSlotOf.begin() + pos, 0);
    place(pos, name);
}

void FldIndex::erase(unsigned pos)
{
    removeSlot(mSlotOf[pos]);
    unsigned size = mSlotOf.size();
    if (pos < size - 1 - pos) {
        // The elements before `pos` keep their positions under a base one higher.
        ++mBase;
        renumber(0, pos, 1);
    } else
        renumber(pos + 1, size, -1);
    mSlotOf.erase(mSlotOf.begin() + pos);
    if (mSlotOf.empty()) {
        clear();
        return;
    }
    compactAfterRemoval(mSlotOf, mSlotOfPeak);
    if (mTable.size() > minTable && mSlotOf.size() * 8 < mTable.size())
        rebuild(std::max(minTable, mTable.size() / 4));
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
    mSlotOfPeak = 0;
    mBase = baseStart;
    publish();
}

// The slot holding `name`, or the free slot that ends its probe sequence.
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
    if (mSlotOf.size() * 2 > mTable.size()) rebuild(mTable.empty() ? minTable : mTable.size() * 2);
    size_t hash = hashOf(name);
    Slot &s = mTable[probe(name, hash)];
    s.hash = hash;
    s.name = name;
    s.num = mBase + pos;
    mSlotOf[pos] = &s - mTable.data();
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
            std::swap(mTable[hole], mTable[i]);
            mSlotOf[posOf(mTable[hole])] = hole;
            hole = i;
        }
    }
    // The name's memory goes with it: a cleared or assigned string would keep its buffer.
    std::string().swap(mTable[hole].name);
    mTable[hole].num = 0;
}

// A table of `size` slots (a power of two) holding the used slots of the present one.
void FldIndex::rebuild(size_t size)
{
    std::vector<Slot> old(size);
    old.swap(mTable);
    size_t mask = mTable.size() - 1;
    for (Slot &s : old) {
        if (!s.num) continue;
        size_t slot = s.hash & mask;
        while (mTable[slot].num)
            slot = (slot + 1) & mask;
        mSlotOf[posOf(s)] = slot;
        mTable[slot] = std::move(s);
    }
    publish();
}

// Adds `delta` to the numbers of the positions from `from` to before `to`.
void FldIndex::renumber(unsigned from, unsigned to, int64_t delta)
{
    for (auto it = mSlotOf.begin() + from, end = mSlotOf.begin() + to; it != end; ++it)
        mTable[*it].num += delta;
}

} // namespace ORVIDA

#ifndef ORVIDA_FLDINDEX_H
#define ORVIDA_FLDINDEX_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ORVIDA
{

// Name index of an ordered list of distinct names: the position of each name in constant time,
// kept exact as names are inserted, removed or renamed at any position. An append and the
// removal of the first name cost constant time, so a list built at the end and emptied from the
// front costs linear time; a removal inside renumbers the shorter side.
//
// Open addressing with linear probing, the names inside the table: a lookup in a large list
// usually touches one cache line, where a node-based map walks three dependent ones. That counts
// for a caller that looks up under a lock, whose atomic operations keep the CPU from overlapping
// the misses of successive lookups.
class FldIndex
{
public:
    static constexpr unsigned npos = ~0u;

    static size_t hashOf(const std::string &name);

    // The position of `name` (whose hashOf() is `hash`), npos when no element has it.
    unsigned find(const std::string &name) const { return find(name, hashOf(name)); }
    unsigned find(const std::string &name, size_t hash) const;
    // Starts loading the slot that a find() of `hash` will read first. Safe without the
    // caller's lock: it reads only the published table address, and a prefetch never faults.
    // Issued before the lock is taken, the load overlaps the lock's atomic operations, which
    // would otherwise wait for it.
    void prefetch(size_t hash) const
    {
        const Slot *table = mPublished.load(std::memory_order_relaxed);
        if (table)
            __builtin_prefetch(table + (hash & mPublishedMask.load(std::memory_order_relaxed)));
    }
    // The list has got `name`, which it did not have, at `pos`; the later ones moved up by one.
    void insert(unsigned pos, const std::string &name);
    // The list has lost its element at `pos`; the later ones moved down by one.
    void erase(unsigned pos);
    // The element at `pos` is now called `name`, which the list did not have.
    void rename(unsigned pos, const std::string &name);
    void clear();

private:
    // The number doubles as the mark of a used slot, which keeps a slot at 48 bytes (with GCC's
    // library) and a lookup within fewer cache lines.
    struct Slot {
        size_t hash = 0;
        uint64_t num = 0; // the element's position plus mBase; 0 in a free slot
        std::string name;
    };

    // The position of the element in a used slot; the list's size or more when it is stale.
    uint64_t posOf(const Slot &s) const { return s.num - mBase; }
    size_t probe(const std::string &name, size_t hash) const;
    void place(unsigned pos, const std::string &name);
    void removeSlot(size_t slot);
    void rebuild();
    void renumber(unsigned from, unsigned to, int delta);
    void publish();

    std::vector<Slot> mTable;     // a power of two in size, at most half used
    std::deque<unsigned> mSlotOf; // per list position: its slot
    size_t mUsed = 0;             // used slots, the stale ones included
    size_t mStale = 0;
    // Elements store a number rather than their position, so that the removal of the first one
    // raises the base instead of renumbering all the others. Its slot is not even visited: it
    // stays behind, stale, with a number below the base (which starts at 1, never goes down, and
    // in 64 bits never wraps), until the table is rebuilt or the name comes back.
    uint64_t mBase = 1;
    // mTable's address and mask for prefetch(), read without the lock.
    std::atomic<const Slot *> mPublished{nullptr};
    std::atomic<size_t> mPublishedMask{0};
};

} // namespace ORVIDA

#endif

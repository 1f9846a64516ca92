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
// kept exact as names are inserted, removed or renamed at any position. An insertion or removal
// renumbers the shorter side of the list, so either end costs constant time and the middle the
// most. Its memory follows the list: the table shrinks when few slots are live, and a removed
// name is freed at once.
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

    uint64_t posOf(const Slot &s) const { return s.num - mBase; }
    size_t probe(const std::string &name, size_t hash) const;
    void place(unsigned pos, const std::string &name);
    void removeSlot(size_t slot);
    void rebuild(size_t size);
    void renumber(unsigned from, unsigned to, int64_t delta);
    void publish();

    std::vector<Slot> mTable;     // a power of two in size, at most half and, beyond the
                                  // smallest, at least an eighth used
    std::deque<unsigned> mSlotOf; // per list position: its slot
    size_t mSlotOfPeak = 0;       // mSlotOf's largest size since it was last compacted
    // Elements store a number rather than their position, so that a change near the front moves
    // the base instead of renumbering all the later elements. It starts in the middle of the
    // range, so it has room to go down (an insertion at the front) as well as up (a removal
    // there); a number is never 0, which marks a free slot.
    static constexpr uint64_t baseStart = uint64_t(1) << 62;
    uint64_t mBase = baseStart;
    // mTable's address and mask for prefetch(), read without the lock.
    std::atomic<const Slot *> mPublished{nullptr};
    std::atomic<size_t> mPublishedMask{0};
};

} // namespace ORVIDA

#endif

#ifndef ORVIDA_FLDINDEX_H
#define ORVIDA_FLDINDEX_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ORVIDA
{

// Name index of an ordered list of names: the first position of each name in constant time,
// kept exact as elements are inserted, removed or renamed at any position. A name that an
// earlier element has already is "shadowed" and comes forward when that element goes.
//
// Open addressing with linear probing, the names inside the table: a lookup in a large list
// usually touches one cache line, where a node-based map walks three dependent ones. That counts
// for a caller that looks up under a lock, whose atomic operations keep the CPU from overlapping
// the misses of successive lookups.
class FldIndex
{
public:
    static constexpr unsigned npos = ~0u;
    using NameAt = std::function<const std::string &(unsigned pos)>; // the list's current names

    static size_t hashOf(const std::string &name);

    // The first position of `name` (whose hashOf() is `hash`), npos when no element has it.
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
    // The list has got an element `name` at `pos`; the later ones moved up by one.
    void insert(unsigned pos, const std::string &name);
    // The list has lost its element `name` at `pos`; the later ones moved down by one.
    void erase(unsigned pos, const std::string &name, const NameAt &nameAt);
    // The element at `pos` is now called `newName`.
    void rename(unsigned pos, const std::string &oldName, const std::string &newName,
                const NameAt &nameAt);
    void clear();

private:
    struct Slot {
        size_t hash = 0;
        unsigned pos = npos; // npos: a free slot
        std::string name;
    };

    size_t probe(const std::string &name, size_t hash) const;
    void index(unsigned pos, const std::string &name);
    void release(size_t slot, const std::string &name, unsigned from, const NameAt &nameAt);
    void removeSlot(size_t slot);
    void grow();
    void renumberFrom(unsigned pos);

    void publish();

    std::vector<Slot> mTable;      // a power of two in size, at most half used
    std::vector<unsigned> mSlotOf; // per list position: its slot, npos when shadowed
    size_t mUsed = 0;
    unsigned mShadowed = 0;
    // mTable's address and mask for prefetch(), read without the lock.
    std::atomic<const Slot *> mPublished{nullptr};
    std::atomic<size_t> mPublishedMask{0};
};

} // namespace ORVIDA

#endif

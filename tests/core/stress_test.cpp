#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{

using Names = std::vector<std::string>;

// Attached for the whole run: keeps its own copy of the field names from what it is told. A
// hopping one detaches and re-attaches itself from every notification, so it moves to the end
// of the container list and the others must still be told as if it had stayed.
class Mirror : public TValElem
{
public:
    explicit Mirror(bool hop = false) : mHop(hop) {}

    Names names;
    unsigned bad = 0;
    bool detached = false;

protected:
    void defDetach(TRecDef *def) override
    {
        detached = true;
        def->valDet(this);
    }
    void defFldAdded(TRecDef *def, unsigned id) override
    {
        if (id > names.size() || def->fldSize() != names.size() + 1) {
            ++bad;
            return;
        }
        names.insert(names.begin() + id, def->fldAt(id).name());
        hop(def);
    }
    void defFldRemoving(TRecDef *def, unsigned id) override
    {
        if (id >= names.size() || names[id] != def->fldAt(id).name()) {
            ++bad;
            return;
        }
        names.erase(names.begin() + id);
        hop(def);
    }

private:
    void hop(TRecDef *def)
    {
        if (!mHop) return;
        def->valDet(this);
        def->valAtt(this);
    }

    bool mHop;
};

// Attached and detached over and over: checks that what it is told is in range.
class Visitor : public TValElem
{
public:
    unsigned told = 0, bad = 0;

protected:
    void defDetach(TRecDef *def) override { def->valDet(this); }
    void defFldAdded(TRecDef *def, unsigned id) override { check(def, id); }
    void defFldRemoving(TRecDef *def, unsigned id) override { check(def, id); }

private:
    void check(TRecDef *def, unsigned id)
    {
        ++told;
        if (id >= def->fldSize() || def->fldId(def->fldAt(id).name()) != id) ++bad;
    }
};

bool uniqueAndIndexed(const TRecDef &def)
{
    Names ls;
    def.fldList(ls);
    if (std::set<std::string>(ls.begin(), ls.end()).size() != ls.size()) return false;
    for (size_t i = 0; i < ls.size(); ++i)
        if (def.fldId(ls[i], true) != i) return false;
    return true;
}

} // namespace

TEST(Stress, ThreadsAddDeleteAndAttachOnOneDefinition)
{
    const int threads = 4, steps = 1500;
    auto def = std::make_unique<TRecDef>("stress");
    Mirror mirrors[] = {Mirror(true), Mirror(), Mirror(true)};
    for (Mirror &m : mirrors)
        def->valAtt(&m);

    std::vector<Visitor> visitors(threads * 2);
    std::atomic<unsigned> badCopies{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::mt19937 rnd(t + 1);
            auto pick = [&](unsigned n) {
                return std::uniform_int_distribution<unsigned>(0, n - 1)(rnd);
            };
            Visitor *mine = &visitors[t * 2];
            for (int i = 0; i < steps; ++i) {
                std::string name = "t" + i2s(t) + "_" + i2s(pick(200));
                switch (pick(8)) {
                case 0:
                case 1:
                case 2:
                    def->fldAdd(new TFld(name.c_str(), "", TFld::Integer, 0, "", "", "0;9"),
                                static_cast<int>(pick(def->fldSize() + 2)) - 1);
                    break;
                case 3:
                case 4:
                    try {
                        def->fldDel(pick(def->fldSize() + 1));
                    } catch (TError &) {
                        // another thread took it first, or the index was one past the end
                    }
                    break;
                case 5: {
                    Visitor *v = mine + pick(2);
                    try {
                        def->valAtt(v);
                    } catch (TError &) {
                        def->valDet(v);
                    }
                    break;
                }
                case 6:
                    if (def->fldPresent(name) && def->fldId(name, true) >= def->fldSize() + 1)
                        ++badCopies;
                    break;
                case 7:
                    if (i % 50 == 0 && !uniqueAndIndexed(TRecDef(*def))) ++badCopies;
                    break;
                }
            }
            def->valDet(mine);
            def->valDet(mine + 1);
        });

    // Walks the fields by index while the others change them: under the definition's guard the
    // walk sees one state, that of fldList(). Between the walks it looks fields up by index
    // unguarded, as far as that is safe: the check and the read of the entry, not the field.
    std::atomic<bool> writing{true};
    unsigned badWalks = 0;
    std::thread reader([&] {
        std::mt19937 rnd(99);
        do {
            {
                MtxAlloc guard = def->fldLock();
                Names walked, listed;
                for (unsigned i = 0; i < def->fldSize(); ++i)
                    walked.push_back(def->fldAt(i).name());
                def->fldList(listed);
                if (walked != listed || !uniqueAndIndexed(*def)) ++badWalks;
            }
            for (int i = 0; i < 20; ++i)
                try {
                    unsigned id = std::uniform_int_distribution<unsigned>(0, 300)(rnd);
                    def->fldAt(id);
                } catch (TError &) {
                    // past the end
                }
        } while (writing.load());
    });

    for (std::thread &th : pool)
        th.join();
    writing = false;
    reader.join();

    Names ls;
    def->fldList(ls);
    for (const Mirror &m : mirrors) {
        EXPECT_EQ(m.bad, 0u);
        EXPECT_EQ(m.names, ls);
    }
    EXPECT_TRUE(uniqueAndIndexed(*def));
    EXPECT_EQ(badCopies.load(), 0u);
    EXPECT_EQ(badWalks, 0u);
    unsigned told = 0;
    for (const Visitor &v : visitors) {
        EXPECT_EQ(v.bad, 0u);
        told += v.told;
    }
    EXPECT_GT(told, 0u);

    def.reset();
    for (const Mirror &m : mirrors)
        EXPECT_TRUE(m.detached);
}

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

// Attached for the whole run: keeps its own copy of the field names from what it is told.
class Mirror : public TValElem
{
public:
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
    }
    void defFldRemoving(TRecDef *def, unsigned id) override
    {
        if (id >= names.size() || names[id] != def->fldAt(id).name()) {
            ++bad;
            return;
        }
        names.erase(names.begin() + id);
    }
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
    Mirror mirror;
    def->valAtt(&mirror);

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
    for (std::thread &th : pool)
        th.join();

    Names ls;
    def->fldList(ls);
    EXPECT_EQ(mirror.bad, 0u);
    EXPECT_EQ(mirror.names, ls);
    EXPECT_TRUE(uniqueAndIndexed(*def));
    EXPECT_EQ(badCopies.load(), 0u);
    unsigned told = 0;
    for (const Visitor &v : visitors) {
        EXPECT_EQ(v.bad, 0u);
        told += v.told;
    }
    EXPECT_GT(told, 0u);

    def.reset();
    EXPECT_TRUE(mirror.detached);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "testutil.h"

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

Names listOf(const TRecDef &def)
{
    Names ls;
    def.fldList(ls);
    return ls;
}

std::unique_ptr<TRecDef> numbered(const std::string &prefix, int n)
{
    auto def = std::make_unique<TRecDef>(prefix);
    for (int i = 0; i < n; ++i)
        def->fldAdd(new TFld((prefix + i2s(i)).c_str(), "", TFld::Integer, 0, "", "", "0;9"));
    return def;
}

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

// Two threads assign two sources to one definition over and over while a third polls it: every
// state seen is the start or one source whole, never a mixture or a half-made copy, and the
// attached container's mirror ends equal to the list.
TEST(Stress, AssignmentsAreWholeChanges)
{
    const unsigned n1 = 500, n2 = 300, start = 7;
    auto s1 = numbered("a", n1), s2 = numbered("b", n2);
    auto dst = numbered("old", start);
    const Names l1 = listOf(*s1), l2 = listOf(*s2), l0 = listOf(*dst);
    Mirror mirror;
    mirror.names = l0;
    dst->valAtt(&mirror);

    std::atomic<bool> writing{true};
    unsigned badSizes = 0, badLists = 0;
    std::thread reader([&] {
        do {
            unsigned n = dst->fldSize();
            if (n != start && n != n1 && n != n2) ++badSizes;
            Names ls = listOf(*dst);
            if (ls != l0 && ls != l1 && ls != l2) ++badLists;
        } while (writing.load());
    });
    std::thread w1([&] {
        for (int i = 0; i < 12; ++i)
            *dst = *s1;
    });
    std::thread w2([&] {
        for (int i = 0; i < 12; ++i)
            *dst = *s2;
    });
    w1.join();
    w2.join();
    writing = false;
    reader.join();

    Names ls = listOf(*dst);
    EXPECT_TRUE(ls == l1 || ls == l2);
    EXPECT_EQ(mirror.names, ls);
    EXPECT_EQ(mirror.bad, 0u);
    EXPECT_EQ(badSizes, 0u);
    EXPECT_EQ(badLists, 0u);
    EXPECT_TRUE(uniqueAndIndexed(*dst));
}

// a = b and b = a on two threads: the source's lock and the target's are taken in one order, so
// neither waits for the other for ever; the last assignment leaves the two equal.
TEST(Stress, CrossAssignmentsCannotDeadlock)
{
    auto a = numbered("a", 40), b = numbered("b", 25);
    std::thread ab([&] {
        for (int i = 0; i < 300; ++i)
            *a = *b;
    });
    std::thread ba([&] {
        for (int i = 0; i < 300; ++i)
            *b = *a;
    });
    ab.join();
    ba.join();
    EXPECT_EQ(listOf(*a), listOf(*b));
    EXPECT_TRUE(uniqueAndIndexed(*a));
}

// The setters of fields that belong to a definition, and assignments to them, against copies of
// the definition and readers of the fields' texts on other threads (ThreadSanitizer sees any
// access outside the definition's lock).
TEST(Stress, FieldSettersRaceWithCopies)
{
    const unsigned n = 12;
    TRecDef def("d");
    for (unsigned i = 0; i < n; ++i) {
        std::string name = "f" + i2s(i);
        switch (i % 3) {
        case 0:
            def.fldAdd(new TFld(name.c_str(), "", TFld::Integer, TFld::Selective, "", "", "1;2",
                                "One;Two"));
            break;
        case 1:
            def.fldAdd(new TFld(name.c_str(), "", TFld::Real, 0, "5.2", "", "0.5;1"));
            break;
        default:
            def.fldAdd(
                new TFld(name.c_str(), "", TFld::String, TFld::Selective, "", "", "a;b", "A;B"));
            break;
        }
    }

    std::atomic<bool> setting{true};
    auto setter = [&](unsigned first) {
        for (int round = 0; round < 300; ++round)
            for (unsigned i = first; i < n; i += 2) {
                TFld &fld = def.fldAt(i);
                std::string v = i2s(round % 7 + 1) + ";" + i2s(round % 7 + 9);
                fld.setValues(v);
                fld.setSelNames("X;Y;Z");
                fld.setFlg(round % 2 ? TFld::Selective : TFld::Selective | TFld::SelEditable);
                fld.selNm2VlI("Y");
                fld.selNm2VlS("X");
                if (round % 10 == 0)
                    fld = TFld(fld.name().c_str(), "assigned", TFld::String, TFld::Selective, "",
                               "", "p;q", "P;Q");
            }
    };
    unsigned copies = 0, badCopies = 0;
    std::thread copier([&] {
        do {
            TRecDef copy(def);
            if (copy.fldSize() != n) ++badCopies;
            XMLNode root("info");
            for (unsigned i = 0; i < n; ++i) {
                def.fldAt(i).values();
                def.fldAt(i).selNames();
                TFld one(def.fldAt(i));
                def.fldAt(i).cntrCmdMake(&root, "/prm", -1, "root", "root", 0664);
            }
            ++copies;
        } while (setting.load());
    });
    std::thread even(setter, 0), odd(setter, 1);
    even.join();
    odd.join();
    setting = false;
    copier.join();
    EXPECT_GT(copies, 0u);
    EXPECT_EQ(badCopies, 0u);
    EXPECT_TRUE(uniqueAndIndexed(def));
}

namespace
{

TFld *newFld(const std::string &name)
{
    return new TFld(name.c_str(), "", TFld::Integer, 0, "", "", "0;9");
}

// Runs `body` and ends the whole program with a failure when it has not returned within 30 s: a
// hang detector (the threads of a hang cannot be joined), not a measure of speed.
void withinWatchdog(const std::function<void()> &body)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        std::fprintf(stderr, "hung: still running after 30 s\n");
        std::_Exit(1);
    }
    done.get();
}

// Calls `act` from every notification it gets from `from`, and ignores the others.
class Caller : public TValElem
{
public:
    Caller(TRecDef &from, std::function<void(Caller &)> act) : mFrom(from), mAct(std::move(act)) {}
    ~Caller() override { detachAll(); }

protected:
    void defFldAdded(TRecDef *def, unsigned) override { call(def); }
    void defFldRemoving(TRecDef *def, unsigned) override { call(def); }

private:
    void call(TRecDef *def)
    {
        if (def == &mFrom) mAct(*this);
    }

    TRecDef &mFrom;
    std::function<void(Caller &)> mAct;
};

} // namespace

// A container attached to `a` and `b` detaches itself from `b` (and comes back), and another
// destroys itself, inside notifications from `a`, while another thread assigns `a` to `b` and
// so holds b's lock while it waits for a's: neither waits for the other.
TEST(Notifications, DetachAndDestructionFromAnotherDefinitionCannotHang)
{
    // The assignment takes the lock at the lower address first: b's.
    TRecDef one("one"), two("two");
    const bool oneFirst = std::less<TRecDef *>()(&one, &two);
    TRecDef &a = oneFirst ? two : one, &b = oneFirst ? one : two;
    for (int i = 0; i < 5; ++i)
        a.fldAdd(newFld("a" + i2s(i)));
    unsigned hops = 0;
    Caller hopper(a, [&](Caller &self) {
        b.valDet(&self);
        b.valAtt(&self);
        ++hops;
    });
    a.valAtt(&hopper);
    b.valAtt(&hopper);

    withinWatchdog([&] {
        std::thread assigner([&] {
            for (int i = 0; i < 300; ++i)
                b = a;
        });
        for (int i = 0; i < 1500; ++i) {
            auto *doomed = new Caller(a, [](Caller &self) { delete &self; });
            b.valAtt(doomed);
            a.valAtt(doomed);
            a.fldAdd(newFld("n" + i2s(i)));
            a.fldDel(0);
        }
        assigner.join();
    });
    EXPECT_EQ(hops, 3000u);
    b = a;
    Names la, lb;
    a.fldList(la);
    b.fldList(lb);
    EXPECT_EQ(la, lb);
    EXPECT_TRUE(uniqueAndIndexed(b));
}

// From a notification, the lock of another definition that another thread holds is refused with
// an error rather than waited for; when it is free, the same calls go through.
TEST(Notifications, OtherDefinitionHeldElsewhereIsRefusedNotWaitedFor)
{
    TRecDef a("a"), b("b");
    b.fldAdd(newFld("x"));
    Names results;
    Caller caller(a, [&](Caller &) {
        results.push_back(errorOf([&] { b.fldPresent("x"); }));
        results.push_back(errorOf([&] { b.fldAdd(newFld("y")); }));
        results.push_back(errorOf([&] { TRecDef copy(b); }));
        results.push_back(errorOf([&] { MtxAlloc guard = b.fldLock(); }));
    });
    a.valAtt(&caller);

    std::promise<void> held, release;
    std::thread holder([&] {
        MtxAlloc guard = b.fldLock();
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    withinWatchdog([&] { a.fldAdd(newFld("p")); });
    release.set_value();
    holder.join();
    const std::string refused =
        "Elem: A notification does not wait for a record definition that another thread holds!";
    EXPECT_EQ(results, Names(4, refused));
    EXPECT_EQ(b.fldSize(), 1u);

    results.clear();
    a.fldAdd(newFld("q"));
    EXPECT_EQ(results, Names(4, ""));
    EXPECT_TRUE(b.fldPresent("y"));
}

namespace
{

// Writes members of its own from every notification; its destructor detaches it before they go.
class Tally : public TValElem
{
public:
    ~Tally() override { detachAll(); }

protected:
    void defFldAdded(TRecDef *, unsigned id) override { mSeen.push_back(id); }
    void defFldRemoving(TRecDef *, unsigned id) override { mSeen.push_back(id); }

private:
    std::vector<unsigned> mSeen;
};

} // namespace

// Containers come and go while another thread changes their definition: one whose destructor
// calls detachAll() is never called once its members start to go (ThreadSanitizer would see the
// notification race with the destruction, AddressSanitizer a use after free).
TEST(Notifications, SubclassThatDetachesFirstIsNotCalledWhileItGoes)
{
    TRecDef def("d");
    std::atomic<bool> going{true};
    std::thread changer([&] {
        for (unsigned i = 0; going.load(); ++i) {
            def.fldAdd(newFld("f" + i2s(i % 64)), 0);
            if (def.fldSize() > 32) def.fldDel(def.fldSize() / 2);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto tally = std::make_unique<Tally>();
        def.valAtt(tally.get());
        std::this_thread::yield();
    }
    going = false;
    changer.join();
    EXPECT_TRUE(uniqueAndIndexed(def));
}

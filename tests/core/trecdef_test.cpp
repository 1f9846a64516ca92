#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <random>

#include "testutil.h"
#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{

using Names = std::vector<std::string>;

TFld *newFld(const std::string &name)
{
    return new TFld(name.c_str(), "", TFld::Integer, 0, "5", "", "0;100");
}

const std::string refused = "Elem: The fields can not be changed while a change is being told!";

// A container that logs what it is told, with the name of the field concerned read back from
// the definition during the call, and keeps a mirror of the field list from what it is told.
class Recorder : public TValElem
{
public:
    explicit Recorder(Names *log, const std::string &tag = "") : mLog(log), mTag(tag) {}

    // Run inside defFldAdded and defFldRemoving, after logging and mirroring.
    std::function<void()> onAdded, onRemoving;
    Names mirror;
    bool mirrorBad = false; // told an index its mirror does not have

protected:
    void defDetach(TRecDef *def) override
    {
        mLog->push_back(mTag + "detach");
        if (mDetach) def->valDet(this);
    }
    void defFldAdded(TRecDef *def, unsigned id) override
    {
        const std::string &name = def->fldAt(id).name();
        mLog->push_back(mTag + "add " + i2s(id) + " " + name);
        if (id <= mirror.size())
            mirror.insert(mirror.begin() + id, name);
        else
            mirrorBad = true;
        if (onAdded) onAdded();
    }
    void defFldRemoving(TRecDef *def, unsigned id) override
    {
        const std::string &name = def->fldAt(id).name();
        mLog->push_back(mTag + "rem " + i2s(id) + " " + name);
        if (id < mirror.size() && mirror[id] == name)
            mirror.erase(mirror.begin() + id);
        else
            mirrorBad = true;
        if (onRemoving) onRemoving();
    }

public:
    bool mDetach = true;

private:
    Names *mLog;
    std::string mTag;
};

Names listOf(const TRecDef &def)
{
    Names ls;
    def.fldList(ls);
    return ls;
}

// Attaches `rec` with a mirror of the list as it stands.
void attach(TRecDef &def, Recorder &rec)
{
    rec.mirror = listOf(def);
    def.valAtt(&rec);
}

// The list and the name index agree: every name is found at its first position.
void expectIndexExact(const TRecDef &def, const std::string &what)
{
    Names ls = listOf(def);
    ASSERT_EQ(def.fldSize(), ls.size()) << what;
    for (size_t i = 0; i < ls.size(); ++i) {
        size_t first = std::find(ls.begin(), ls.end(), ls[i]) - ls.begin();
        EXPECT_EQ(def.fldId(ls[i]), first) << what << ": " << ls[i];
        EXPECT_TRUE(def.fldPresent(ls[i])) << what;
    }
}

} // namespace

TEST(TRecDef, AddAtPositions)
{
    struct Row {
        const char *what;
        int pos;
        unsigned id;
        Names list;
    } rows[] = {
        {"append", -1, 3, {"a", "b", "c", "x"}},       {"front", 0, 0, {"x", "a", "b", "c"}},
        {"middle", 2, 2, {"a", "b", "x", "c"}},        {"at the size", 3, 3, {"a", "b", "c", "x"}},
        {"past the end", 99, 3, {"a", "b", "c", "x"}},
    };
    for (const Row &r : rows) {
        TRecDef def("d");
        for (const char *n : {"a", "b", "c"})
            def.fldAdd(newFld(n));
        Names log;
        Recorder rec(&log);
        def.valAtt(&rec);

        EXPECT_EQ(def.fldAdd(newFld("x"), r.pos), r.id) << r.what;
        EXPECT_EQ(listOf(def), r.list) << r.what;
        EXPECT_EQ(log, (Names{"add " + i2s(r.id) + " x"})) << r.what;
        expectIndexExact(def, r.what);
        def.valDet(&rec);
    }
}

TEST(TRecDef, AddOfPresentNameKeepsTheListAndTellsNobody)
{
    TRecDef def("d");
    def.fldAdd(newFld("a"));
    def.fldAdd(newFld("b"));
    Names log;
    Recorder rec(&log);
    def.valAtt(&rec);

    // The duplicate is deleted by the definition (the leak check of the sanitizer run sees it).
    EXPECT_EQ(def.fldAdd(newFld("b"), 0), 1u);
    EXPECT_EQ(listOf(def), (Names{"a", "b"}));
    EXPECT_TRUE(log.empty());

    // The same object once more is refused, not deleted while listed.
    EXPECT_EQ(errorOf([&] { def.fldAdd(&def.fldAt(1)); }),
              "Elem: The field belongs to a record definition already!");
    EXPECT_EQ(listOf(def), (Names{"a", "b"}));
    EXPECT_TRUE(log.empty());
    def.valDet(&rec);
}

TEST(TRecDef, DeleteTellsWhileTheFieldIsInPlace)
{
    TRecDef def("d");
    for (const char *n : {"a", "b", "c", "d"})
        def.fldAdd(newFld(n));
    Names log;
    Recorder first(&log, "1:"), second(&log, "2:");
    def.valAtt(&first);
    def.valAtt(&second);

    def.fldDel(1);
    EXPECT_EQ(log, (Names{"1:rem 1 b", "2:rem 1 b"}));
    EXPECT_EQ(listOf(def), (Names{"a", "c", "d"}));
    expectIndexExact(def, "after delete");
    EXPECT_FALSE(def.fldPresent("b"));

    log.clear();
    EXPECT_EQ(errorOf([&] { def.fldDel(3); }), "Elem: Error ID!");
    EXPECT_EQ(listOf(def), (Names{"a", "c", "d"}));
    EXPECT_TRUE(log.empty());

    def.valDet(&first);
    def.valDet(&second);
}

TEST(TRecDef, LookupsAndBounds)
{
    TRecDef def("def");
    EXPECT_EQ(def.name(), "def");
    for (const char *n : {"a", "b"})
        def.fldAdd(newFld(n));

    EXPECT_EQ(def.fldId("b"), 1u);
    EXPECT_EQ(def.fldId("zz", true), 2u);
    EXPECT_EQ(errorOf([&] { def.fldId("zz"); }), "Elem: Element 'zz' is not present!");
    EXPECT_EQ(errorOf([&] { def.fldAt(2); }), "Elem: Error ID!");
    EXPECT_EQ(&def.fldAt(1), &def.fldAt(def.fldId("b")));

    TRecDef empty("e");
    Names out{"stale"};
    empty.fldList(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(empty.fldId("a", true), 0u);
}

TEST(TRecDef, ContainersAttachOnce)
{
    TRecDef def("d");
    Names log;
    Recorder rec(&log), never(&log);
    def.valAtt(&rec);
    EXPECT_EQ(errorOf([&] { def.valAtt(&rec); }), "Elem: Container element already connected!");
    def.valDet(&never); // never attached: nothing happens
    def.valAtt(nullptr);
    def.fldAdd(newFld("a"));
    EXPECT_EQ(log, (Names{"add 0 a"}));
    def.valDet(&rec);
    def.fldAdd(newFld("b"));
    EXPECT_EQ(log.size(), 1u);
}

// Containers that act from their notifications. Each change is told to every container attached
// when it begins, once, in order, unless it is detached before its turn; one attached meanwhile
// hears from the next change on. A change of the field list from a notification is refused and
// the change being told goes on, so every container's mirror, built from what it is told, equals
// the list after every change.
TEST(TRecDef, NotificationsKeepEveryMirrorRight)
{
    // What the acting container does, on the containers c[0] to c[3] (c[3] not attached); what
    // it returns is logged after its tag when not empty.
    using Act = std::function<std::string(TRecDef &, Recorder * c)>;
    // A container detached by another misses what happens meanwhile: its mirror is not kept.
    auto detach = [](int i) -> Act {
        return [i](TRecDef &d, Recorder *c) {
            d.valDet(&c[i]);
            c[i].mirror = {"(detached)"};
            return "";
        };
    };
    auto attachFourth = [](TRecDef &d, Recorder *c) {
        attach(d, c[3]);
        return "";
    };
    auto hop = [](int i) -> Act {
        return [i](TRecDef &d, Recorder *c) {
            d.valDet(&c[i]);
            d.valAtt(&c[i]);
            return "";
        };
    };
    auto hopOther = [&](int i) -> Act {
        return [i, hopIt = hop(i)](TRecDef &d, Recorder *c) {
            hopIt(d, c);
            c[i].mirror = {"(detached)"};
            return "";
        };
    };
    auto tryIt = [](std::function<void()> call) {
        std::string err = errorOf(call);
        return err.empty() ? "done" : err == refused ? "refused" : err;
    };
    auto change = [&](std::function<void(TRecDef &)> call) -> Act {
        return [=](TRecDef &d, Recorder *) { return tryIt([&] { call(d); }); };
    };
    TRecDef other("other");
    other.fldAdd(newFld("o"));
    enum Change { Add, Del }; // add "x" at the end, or delete the field at 0 ("a")

    struct Row {
        const char *what;
        Change change;
        int actor; // the container that acts, once, when told
        Act act;
        const char *told; // of that change
        const char *next; // of the next change, an added "z"
    } rows[] = {
        {"the first detaches itself", Add, 0, detach(0), "1:add 2 x, 2:add 2 x, 3:add 2 x",
         "2:add 3 z, 3:add 3 z"},
        {"the first detaches itself from a removal", Del, 0, detach(0),
         "1:rem 0 a, 2:rem 0 a, 3:rem 0 a", "2:add 1 z, 3:add 1 z"},
        {"the second detaches itself", Add, 1, detach(1), "1:add 2 x, 2:add 2 x, 3:add 2 x",
         "1:add 3 z, 3:add 3 z"},
        {"the first detaches the second", Add, 0, detach(1), "1:add 2 x, 3:add 2 x",
         "1:add 3 z, 3:add 3 z"},
        {"the second detaches the first, told already", Del, 1, detach(0),
         "1:rem 0 a, 2:rem 0 a, 3:rem 0 a", "2:add 1 z, 3:add 1 z"},
        {"the first attaches a fourth", Add, 0, attachFourth, "1:add 2 x, 2:add 2 x, 3:add 2 x",
         "1:add 3 z, 2:add 3 z, 3:add 3 z, 4:add 3 z"},
        {"the first detaches and re-attaches itself", Add, 0, hop(0),
         "1:add 2 x, 2:add 2 x, 3:add 2 x", "2:add 3 z, 3:add 3 z, 1:add 3 z"},
        {"the first detaches and re-attaches itself from a removal", Del, 0, hop(0),
         "1:rem 0 a, 2:rem 0 a, 3:rem 0 a", "2:add 1 z, 3:add 1 z, 1:add 1 z"},
        {"the first detaches and re-attaches the second", Del, 0, hopOther(1),
         "1:rem 0 a, 3:rem 0 a", "1:add 1 z, 3:add 1 z, 2:add 1 z"},
        {"the first adds a field", Add, 0, change([](TRecDef &d) { d.fldAdd(newFld("y")); }),
         "1:add 2 x, 1:refused, 2:add 2 x, 3:add 2 x", "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the second adds a field in front", Add, 1,
         change([](TRecDef &d) { d.fldAdd(newFld("y"), 0); }),
         "1:add 2 x, 2:add 2 x, 2:refused, 3:add 2 x", "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the first adds a name that is present", Add, 0,
         change([](TRecDef &d) { d.fldAdd(newFld("a")); }),
         "1:add 2 x, 1:refused, 2:add 2 x, 3:add 2 x", "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the second deletes the field being removed", Del, 1,
         change([](TRecDef &d) { d.fldDel(0); }), "1:rem 0 a, 2:rem 0 a, 2:refused, 3:rem 0 a",
         "1:add 1 z, 2:add 1 z, 3:add 1 z"},
        {"the first deletes the field added", Add, 0, change([](TRecDef &d) { d.fldDel(2); }),
         "1:add 2 x, 1:refused, 2:add 2 x, 3:add 2 x", "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the first clears the definition", Del, 0, change([](TRecDef &d) { d.fldClear(); }),
         "1:rem 0 a, 1:refused, 2:rem 0 a, 3:rem 0 a", "1:add 1 z, 2:add 1 z, 3:add 1 z"},
        {"the first renames the field added", Add, 0,
         change([](TRecDef &d) { d.fldAt(2) = TFld("w", "", TFld::String, 0); }),
         "1:add 2 x, 1:refused, 2:add 2 x, 3:add 2 x", "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the first assigns another definition", Add, 0,
         change([&other](TRecDef &d) { d = other; }), "1:add 2 x, 1:refused, 2:add 2 x, 3:add 2 x",
         "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the first reads the definition", Add, 0,
         [](TRecDef &d, Recorder *) {
             Names ls;
             d.fldList(ls);
             return "size " + i2s(d.fldSize()) + ", x at " + i2s(d.fldId("x")) + ", " +
                    d.fldAt(2).name() + " of " + i2s(ls.size()) + ", copy of " +
                    i2s(TRecDef(d).fldSize());
         },
         "1:add 2 x, 1:size 3, x at 2, x of 3, copy of 3, 2:add 2 x, 3:add 2 x",
         "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the first sets the members of the field added", Add, 0, change([](TRecDef &d) {
             d.fldAt(2).setValues("1;5");
             d.fldAt(2) = TFld("x", "new", TFld::Real, 0, "", "", "0.5;1");
         }),
         "1:add 2 x, 1:done, 2:add 2 x, 3:add 2 x", "1:add 3 z, 2:add 3 z, 3:add 3 z"},
        {"the first changes another definition", Del, 0,
         change([&other](TRecDef &) { other.fldAdd(newFld("p")); }),
         "1:rem 0 a, 1:done, 2:rem 0 a, 3:rem 0 a", "1:add 1 z, 2:add 1 z, 3:add 1 z"},
    };
    auto joined = [](const Names &log) {
        std::string all;
        for (const std::string &entry : log)
            all += (all.empty() ? "" : ", ") + entry;
        return all;
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Names log;
        Recorder c[] = {Recorder(&log, "1:"), Recorder(&log, "2:"), Recorder(&log, "3:"),
                        Recorder(&log, "4:")};
        TRecDef def("d");
        for (const char *n : {"a", "b"})
            def.fldAdd(newFld(n));
        for (int i = 0; i < 3; ++i)
            attach(def, c[i]);
        bool acted = false;
        auto once = [&] {
            if (acted) return;
            acted = true;
            std::string done = r.act(def, c);
            if (!done.empty()) log.push_back(i2s(r.actor + 1) + ":" + done);
        };
        (r.change == Add ? c[r.actor].onAdded : c[r.actor].onRemoving) = once;
        auto expectMirrors = [&] {
            for (Recorder &cnt : c) {
                EXPECT_FALSE(cnt.mirrorBad);
                if (!cnt.mirror.empty() && cnt.mirror[0] == "(detached)") continue;
                if (&cnt == &c[3] && cnt.mirror.empty()) continue; // never attached
                EXPECT_EQ(cnt.mirror, listOf(def));
            }
        };

        if (r.change == Add)
            EXPECT_EQ(def.fldAdd(newFld("x")), 2u);
        else
            def.fldDel(0);
        EXPECT_EQ(joined(log), r.told);
        expectIndexExact(def, r.what);
        expectMirrors();

        log.clear();
        def.fldAdd(newFld("z"));
        EXPECT_EQ(joined(log), r.next);
        expectMirrors();
    }
    EXPECT_EQ(listOf(other), (Names{"o", "p"}));
}

// A field object has one owner: adding it to a second definition would free it twice.
TEST(TRecDef, NullOrOwnedFieldIsRefused)
{
    TRecDef other("o");
    other.fldAdd(newFld("theirs"));
    TRecDef def("d");
    def.fldAdd(newFld("mine"));
    Names log;
    Recorder rec(&log);
    def.valAtt(&rec);

    struct Row {
        const char *what;
        TFld *fld;
        const char *error;
    } rows[] = {
        {"null", nullptr, "Elem: No field to add!"},
        {"another definition's", &other.fldAt(0),
         "Elem: The field belongs to a record definition already!"},
        {"its own", &def.fldAt(0), "Elem: The field belongs to a record definition already!"},
    };
    for (const Row &r : rows) {
        for (int pos : {-1, 0}) {
            EXPECT_EQ(errorOf([&] { def.fldAdd(r.fld, pos); }), r.error) << r.what;
            EXPECT_EQ(listOf(def), (Names{"mine"})) << r.what;
            EXPECT_EQ(listOf(other), (Names{"theirs"})) << r.what;
        }
    }
    EXPECT_EQ(&other.fldAt(other.fldId("theirs")), rows[1].fld);
    EXPECT_TRUE(log.empty());

    // A copy belongs to nobody.
    EXPECT_EQ(def.fldAdd(new TFld(other.fldAt(0))), 1u);
    EXPECT_EQ(listOf(other), (Names{"theirs"}));
    def.valDet(&rec);
}

TEST(TRecDef, ClearTellsIndexZeroPerField)
{
    TRecDef def("d");
    for (const char *n : {"a", "b", "c"})
        def.fldAdd(newFld(n));
    Names log;
    Recorder rec(&log);
    def.valAtt(&rec);
    def.fldClear();
    EXPECT_EQ(log, (Names{"rem 0 a", "rem 0 b", "rem 0 c"}));
    EXPECT_EQ(def.fldSize(), 0u);
    EXPECT_FALSE(def.fldPresent("a"));
    def.valDet(&rec);
}

// The field stays added, and the containers after the one that throws are still told, so that
// their mirrors stay right; the first error is passed on.
TEST(TRecDef, ErrorFromContainerLeavesFieldInserted)
{
    TRecDef def("d");
    Names log;
    Recorder first(&log, "1:"), second(&log, "2:"), third(&log, "3:");
    first.onAdded = [] { throw TError("Test", "first"); };
    second.onAdded = [] { throw TError("Test", "second"); };
    for (Recorder *rec : {&first, &second, &third})
        attach(def, *rec);
    EXPECT_EQ(errorOf([&] { def.fldAdd(newFld("a")); }), "Test: first");
    EXPECT_EQ(def.fldId("a"), 0u);
    EXPECT_EQ(log, (Names{"1:add 0 a", "2:add 0 a", "3:add 0 a"}));
    EXPECT_EQ(third.mirror, listOf(def));

    // In an assignment likewise: the copy is made whole.
    TRecDef src("s");
    for (const char *n : {"p", "q"})
        src.fldAdd(newFld(n));
    EXPECT_EQ(errorOf([&] { def = src; }), "Test: first");
    EXPECT_EQ(listOf(def), (Names{"p", "q"}));
    EXPECT_EQ(third.mirror, listOf(def));
}

// Whatever containers throw, and wherever (on removals, on additions), a change is made whole:
// every container hears of every removal and addition, so every mirror equals the list, and the
// first error is passed on.
TEST(TRecDef, ErrorsFromContainersLeaveEveryChangeWhole)
{
    struct Row {
        const char *what;
        bool throwOnRemoving, throwOnAdded;
        std::function<void(TRecDef &, const TRecDef &)> change;
        Names expected;
    } rows[] = {
        {"assignment, removals throw",
         true,
         false,
         [](TRecDef &d, const TRecDef &s) { d = s; },
         {"p", "q"}},
        {"assignment, additions throw",
         false,
         true,
         [](TRecDef &d, const TRecDef &s) { d = s; },
         {"p", "q"}},
        {"assignment, both throw",
         true,
         true,
         [](TRecDef &d, const TRecDef &s) { d = s; },
         {"p", "q"}},
        {"fldDel inside",
         true,
         false,
         [](TRecDef &d, const TRecDef &) { d.fldDel(1); },
         {"a", "c"}},
        {"fldDel at the end",
         true,
         false,
         [](TRecDef &d, const TRecDef &) { d.fldDel(2); },
         {"a", "b"}},
        {"fldClear", true, false, [](TRecDef &d, const TRecDef &) { d.fldClear(); }, {}},
    };
    TRecDef src("s");
    for (const char *n : {"p", "q"})
        src.fldAdd(newFld(n));
    for (const Row &r : rows) {
        TRecDef def("d");
        for (const char *n : {"a", "b", "c"})
            def.fldAdd(newFld(n));
        Names log;
        Recorder first(&log, "1:"), clean(&log, "2:"), second(&log, "3:");
        for (Recorder *rec : {&first, &second}) {
            std::string tag = rec == &first ? "first" : "second";
            if (r.throwOnRemoving)
                rec->onRemoving = [tag] { throw TError("Test", "%s", tag.c_str()); };
            if (r.throwOnAdded) rec->onAdded = [tag] { throw TError("Test", "%s", tag.c_str()); };
        }
        for (Recorder *rec : {&first, &clean, &second})
            attach(def, *rec);

        EXPECT_EQ(errorOf([&] { r.change(def, src); }), "Test: first") << r.what;
        EXPECT_EQ(listOf(def), r.expected) << r.what;
        for (Recorder *rec : {&first, &clean, &second}) {
            EXPECT_EQ(rec->mirror, r.expected) << r.what;
            EXPECT_FALSE(rec->mirrorBad) << r.what;
        }
        expectIndexExact(def, r.what);
    }
}

// A container that lets the refusal of its change pass: the change it was told of stands as an
// error of a container leaves it.
TEST(TRecDef, RefusalLetThroughByAContainer)
{
    TRecDef def("d");
    for (const char *n : {"a", "b"})
        def.fldAdd(newFld(n));
    Names log;
    Recorder greedy(&log, "1:"), after(&log, "2:");
    greedy.onAdded = [&] { def.fldAdd(newFld("y")); };
    greedy.onRemoving = [&] { def.fldDel(1); };
    attach(def, greedy);
    attach(def, after);

    EXPECT_EQ(errorOf([&] { def.fldAdd(newFld("x")); }), refused);
    EXPECT_EQ(listOf(def), (Names{"a", "b", "x"}));
    EXPECT_EQ(log, (Names{"1:add 2 x", "2:add 2 x"}));
    EXPECT_EQ(after.mirror, listOf(def));

    // A removal likewise: the field goes and the container after it hears of it.
    log.clear();
    EXPECT_EQ(errorOf([&] { def.fldDel(0); }), refused);
    EXPECT_EQ(listOf(def), (Names{"b", "x"}));
    EXPECT_EQ(log, (Names{"1:rem 0 a", "2:rem 0 a"}));
    EXPECT_EQ(after.mirror, listOf(def));
}

TEST(TRecDef, CopyAndAssignment)
{
    TRecDef src("src");
    src.fldAdd(new TFld("h", "", TFld::Integer, TFld::Selective | TFld::IntHex, "", "", "10", "A"));
    src.fldAdd(newFld("b"));
    Names srcLog;
    Recorder srcRec(&srcLog);
    src.valAtt(&srcRec);

    TRecDef copy(src);
    EXPECT_EQ(copy.name(), "src");
    EXPECT_EQ(listOf(copy), (Names{"h", "b"}));
    EXPECT_NE(&copy.fldAt(0), &src.fldAt(0));
    EXPECT_EQ(copy.fldAt(0).selValI(), (std::vector<int>{16}));
    copy.fldDel(0); // the copy has no containers: the source's is not told
    EXPECT_TRUE(srcLog.empty());

    TRecDef dst("dst");
    dst.fldAdd(newFld("old1"));
    dst.fldAdd(newFld("old2"));
    Names log;
    Recorder rec(&log);
    dst.valAtt(&rec);
    dst = src;
    EXPECT_EQ(dst.name(), "dst");
    EXPECT_EQ(log, (Names{"rem 0 old1", "rem 0 old2", "add 0 h", "add 1 b"}));
    expectIndexExact(dst, "assigned");

    log.clear();
    TRecDef &same = dst;
    dst = same;
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(listOf(dst), (Names{"h", "b"}));

    dst.valDet(&rec);
    src.valDet(&srcRec);
}

TEST(TRecDef, DestructorDetachesInOrderAndCannotHang)
{
    Names log;
    Recorder first(&log, "1:"), second(&log, "2:"), stubborn(&log, "3:");
    stubborn.mDetach = false;
    {
        TRecDef def("d");
        def.fldAdd(newFld("a"));
        def.valAtt(&first);
        def.valAtt(&stubborn);
        def.valAtt(&second);
    }
    // The fields go after the containers, so nobody is told of them.
    EXPECT_EQ(log, (Names{"1:detach", "3:detach", "2:detach"}));
}

TEST(TRecDef, RenameInPlaceKeepsTheIndex)
{
    TRecDef def("d");
    for (const char *n : {"a", "b", "c"})
        def.fldAdd(newFld(n));

    def.fldAt(1) = TFld("z", "", TFld::String, 0);
    EXPECT_EQ(def.fldId("z"), 1u);
    EXPECT_FALSE(def.fldPresent("b"));
    EXPECT_EQ(def.fldAdd(newFld("b")), 3u);

    // The same name with other members is no rename.
    def.fldAt(3) = TFld("b", "new", TFld::String, 0);
    EXPECT_EQ(def.fldAt(3).descr(), "new");
    EXPECT_EQ(def.fldId("b"), 3u);
    expectIndexExact(def, "after renames");

    // A copy belongs to no definition: renaming it leaves the definition alone.
    TFld copy(def.fldAt(0));
    copy = TFld("q", "", TFld::String, 0);
    EXPECT_FALSE(def.fldPresent("q"));
    EXPECT_EQ(def.fldAt(0).name(), "a");
}

// Two fields of one name would hide one from lookups, and copies, which add field by field,
// would silently lose it.
TEST(TRecDef, RenameToAPresentNameIsRefused)
{
    TRecDef def("d");
    for (const char *n : {"a", "b", "c"})
        def.fldAdd(newFld(n));
    Names log;
    Recorder rec(&log);
    def.valAtt(&rec);

    EXPECT_EQ(errorOf([&] { def.fldAt(1) = TFld("a", "other", TFld::String, 0); }),
              "Elem: Element 'a' is already present!");
    EXPECT_EQ(errorOf([&] { def.fldAt(2) = def.fldAt(0); }),
              "Elem: Element 'a' is already present!");
    const TFld &kept = def.fldAt(1);
    EXPECT_EQ(kept.name(), "b");
    EXPECT_EQ(kept.descr(), "");
    EXPECT_EQ(kept.type(), TFld::Integer);
    EXPECT_EQ(kept.values(), "0;100");
    expectIndexExact(def, "after the refusals");
    EXPECT_EQ(listOf(TRecDef(def)), (Names{"a", "b", "c"}));
    EXPECT_TRUE(log.empty());
    def.valDet(&rec);
}

namespace
{

// Random inserts at any position, deletes and renames (to fresh names, to their own, and to
// another field's, which is refused) against a plain model of the list.
void checkRandomChanges(unsigned poolSize, unsigned steps)
{
    std::mt19937 rnd(20261215 + poolSize);
    auto pick = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rnd); };
    Names pool;
    for (unsigned i = 0; i < poolSize; ++i)
        pool.push_back("f" + i2s(i));

    TRecDef def("d");
    Names model;
    for (unsigned step = 0; step < steps; ++step) {
        std::string name = pool[pick(pool.size())];
        switch (pick(4)) {
        case 0:
        case 1: {
            // The ends often: a change there moves no other element.
            int pos = pick(3) == 0 ? static_cast<int>(pick(2)) - 1
                                   : static_cast<int>(pick(model.size() + 3)) - 1;
            auto it = std::find(model.begin(), model.end(), name);
            unsigned expect = it - model.begin();
            if (it == model.end()) {
                expect = (pos < 0 || static_cast<size_t>(pos) > model.size()) ? model.size() : pos;
                model.insert(model.begin() + expect, name);
            }
            ASSERT_EQ(def.fldAdd(newFld(name), pos), expect) << "step " << step;
            break;
        }
        case 2:
            if (model.empty()) break;
            {
                unsigned id = pick(3) == 0 ? (pick(2) ? model.size() - 1 : 0) : pick(model.size());
                def.fldDel(id);
                model.erase(model.begin() + id);
            }
            break;
        case 3:
            if (model.empty()) break;
            {
                unsigned id = pick(model.size());
                auto it = std::find(model.begin(), model.end(), name);
                std::string err =
                    errorOf([&] { def.fldAt(id) = TFld(name.c_str(), "", TFld::String, 0); });
                if (it == model.end() || static_cast<unsigned>(it - model.begin()) == id) {
                    ASSERT_EQ(err, "") << "step " << step;
                    model[id] = name;
                } else
                    ASSERT_NE(err, "") << "step " << step;
            }
            break;
        }
        ASSERT_EQ(listOf(def), model) << "step " << step;
        for (const std::string &n : pool) {
            unsigned first = std::find(model.begin(), model.end(), n) - model.begin();
            ASSERT_EQ(def.fldId(n, true), first) << "step " << step << " name " << n;
        }
    }
}

} // namespace

// A few names crowd into few slots of the index; many make it grow.
TEST(TRecDef, IndexFollowsRandomChanges)
{
    for (unsigned poolSize : {24u, 300u}) {
        SCOPED_TRACE("names " + i2s(poolSize));
        checkRandomChanges(poolSize, 3000);
    }
}

TEST(TRecDef, LargeDefinitionClearsWithoutContainers)
{
    TRecDef def("big");
    for (int i = 0; i < 20000; ++i)
        def.fldAdd(newFld("f" + i2s(i)));
    EXPECT_EQ(def.fldId("f19999"), 19999u);
    def.fldAdd(newFld("front"), 0);
    EXPECT_EQ(def.fldId("f19999"), 20000u);
    def.fldClear();
    EXPECT_EQ(def.fldSize(), 0u);
    EXPECT_FALSE(def.fldPresent("f0"));
    def.fldAdd(newFld("f0"));
    EXPECT_EQ(def.fldId("f0"), 0u);
}

// Every allocation of the program through operator new counted, as the allocator sizes it:
// glibc's own figures count the chunks it keeps for reuse as allocated.
namespace
{
std::atomic<long long> liveBytes{0};
} // namespace

void *operator new(size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

void operator delete(void *p) noexcept
{
    if (!p) return;
    liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
    operator delete(p);
}

// A definition cut down from a million fields to one holds about what one of a single field
// holds: the name index shrinks with it and frees the removed names (long enough to live on the
// heap), and the lists give their memory back.
TEST(TRecDef, CutToOneFieldGivesTheMemoryBack)
{
    const std::string prefix = "a_field_name_beyond_the_short_string_";
    auto newNamed = [&](int i) { return new TFld((prefix + i2s(i)).c_str(), "", TFld::String, 0); };
    const long long base = liveBytes;
    long long oneField = 0;
    {
        TRecDef one("one");
        one.fldAdd(newNamed(0));
        oneField = liveBytes - base;
    }

    TRecDef big("big");
    for (int i = 0; i < 1000000; ++i)
        big.fldAdd(newNamed(i));
    const long long full = liveBytes - base;
    while (big.fldSize() > 1)
        big.fldDel(big.fldSize() - 1);
    const long long cut = liveBytes - base;
    EXPECT_LE(cut, oneField + 1024) << "one field " << oneField << ", a million " << full;
    EXPECT_EQ(big.fldId(prefix + "0"), 0u);
    EXPECT_FALSE(big.fldPresent(prefix + "1"));
}

// Used as a queue (appended at the end, removed from the front) a definition keeps a window of
// names whose positions all change with every removal; removed names come back now and then.
TEST(TRecDef, QueueUseKeepsTheIndexExact)
{
    TRecDef def("queue");
    Names model;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "q" + i2s(i % 7 == 0 ? i / 2 : i);
        if (def.fldAdd(newFld(name)) == model.size()) model.push_back(name);
        if (model.size() > 40) {
            def.fldDel(0);
            model.erase(model.begin());
        }
        ASSERT_EQ(listOf(def), model) << "step " << i;
        for (int back = 0; back < 60 && back <= i; ++back) {
            std::string n = "q" + i2s(i - back);
            unsigned at = std::find(model.begin(), model.end(), n) - model.begin();
            ASSERT_EQ(def.fldId(n, true), at) << "step " << i << " name " << n;
        }
    }
}

// A container that goes while attached is never called again (AddressSanitizer would see the
// call into the gone object).
TEST(TValElem, DestroyedContainerIsDetachedFromEveryDefinition)
{
    TRecDef one("one"), two("two");
    Names log;
    Recorder kept(&log, "kept:");
    {
        Recorder gone(&log, "gone:");
        one.valAtt(&gone);
        two.valAtt(&gone);
        one.valAtt(&kept);
        {
            Recorder copy(gone); // attached nowhere: its end detaches nobody
            EXPECT_NO_THROW(one.valAtt(&copy));
        }
        two.fldAdd(newFld("early"));
        EXPECT_EQ(log, (Names{"gone:add 0 early"}));
        log.clear();
    }
    one.fldAdd(newFld("a"));
    two.fldAdd(newFld("b"));
    two.fldClear();
    EXPECT_EQ(log, (Names{"kept:add 0 a"}));

    // A container destroyed from its own notification is not told again either.
    auto *self = new Recorder(&log, "self:");
    self->onRemoving = [self] { delete self; };
    one.valDet(&kept);
    one.valAtt(self);
    one.valAtt(&kept);
    log.clear();
    one.fldDel(0);
    one.fldAdd(newFld("c"));
    EXPECT_EQ(log, (Names{"self:rem 0 a", "kept:rem 0 a", "kept:add 0 c"}));
    one.valDet(&kept);
}

TEST(TValElem, BaseContainerDetachesItselfAndIgnoresChanges)
{
    static_assert(std::is_default_constructible_v<TValElem>);
    static_assert(std::has_virtual_destructor_v<TValElem>);

    // A container that overrides nothing keeps the contract: it leaves when asked.
    TValElem plain;
    {
        TRecDef def("d");
        def.valAtt(&plain);
        def.fldAdd(newFld("a"));
        def.fldDel(0);
        EXPECT_THROW(def.valAtt(&plain), TError); // still attached
    }
    TRecDef other("o");
    EXPECT_NO_THROW(other.valAtt(&plain)); // free again after the first definition went
    other.valDet(&plain);
}

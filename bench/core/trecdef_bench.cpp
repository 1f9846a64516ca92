// Name lookups of a record definition against a bare hash map, appends and insertions at the
// front at several sizes, the building (by appending and by prepending) and destruction of a
// large definition, and clearing one and assigning to one with containers attached.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <unordered_map>

#include <trecdef/trecdef.h>

using namespace ORVIDA;

namespace
{

std::vector<std::string> makeNames(unsigned n)
{
    std::vector<std::string> names;
    names.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        names.push_back("field_" + std::to_string(i));
    return names;
}

// The same names in one shuffled order for every contender, so no one gains from locality.
std::vector<std::string> queryOrder(const std::vector<std::string> &names)
{
    std::vector<std::string> order = names;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

TFld *newFld(const std::string &name)
{
    return new TFld(name.c_str(), "", TFld::Integer, 0, "5", "", "0;100");
}

void fill(TRecDef &def, const std::vector<std::string> &names)
{
    for (const std::string &n : names)
        def.fldAdd(newFld(n));
}

void BM_BareMap(benchmark::State &state)
{
    auto names = makeNames(state.range(0));
    std::unordered_map<std::string, unsigned> map;
    for (unsigned i = 0; i < names.size(); ++i)
        map.emplace(names[i], i);
    auto order = queryOrder(names);
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(order[i]);
        benchmark::DoNotOptimize(it->second);
        if (++i == order.size()) i = 0;
    }
}

// Every name of a definition looked up through `lookup`, in the bare map's order.
template <class Lookup> void lookUp(benchmark::State &state, Lookup lookup)
{
    auto names = makeNames(state.range(0));
    TRecDef def("bench");
    fill(def, names);
    auto order = queryOrder(names);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(def, order[i]));
        if (++i == order.size()) i = 0;
    }
}

void BM_FldId(benchmark::State &state)
{
    lookUp(state, [](const TRecDef &def, const std::string &name) { return def.fldId(name); });
}

void BM_FldPresent(benchmark::State &state)
{
    lookUp(state, [](const TRecDef &def, const std::string &name) { return def.fldPresent(name); });
}

// One addition at `pos` timed at a time; the field is removed again untimed, so the size stays
// put.
void addAt(benchmark::State &state, int pos)
{
    TRecDef def("bench");
    fill(def, makeNames(state.range(0)));
    for (auto _ : state) {
        TFld *fld = newFld("added");
        auto beg = std::chrono::steady_clock::now();
        unsigned id = def.fldAdd(fld, pos);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - beg).count());
        def.fldDel(id);
    }
}

void BM_Append(benchmark::State &state)
{
    addAt(state, -1);
}

void BM_InsertFront(benchmark::State &state)
{
    addAt(state, 0);
}

void BM_Build(benchmark::State &state)
{
    auto names = makeNames(state.range(0));
    for (auto _ : state) {
        TRecDef def("bench");
        fill(def, names);
        state.PauseTiming(); // the destruction is measured on its own
        def.fldClear();
        state.ResumeTiming();
    }
}

// Every field inserted in front of the others.
void BM_BuildByPrepending(benchmark::State &state)
{
    auto names = makeNames(state.range(0));
    for (auto _ : state) {
        TRecDef def("bench");
        for (const std::string &n : names)
            def.fldAdd(newFld(n), 0);
        state.PauseTiming();
        def.fldClear();
        state.ResumeTiming();
    }
}

void BM_Destroy(benchmark::State &state)
{
    auto names = makeNames(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto def = std::make_unique<TRecDef>("bench");
        fill(*def, names);
        state.ResumeTiming();
        def.reset();
    }
}

// Attached container whose notifications do constant work.
class Counter : public TValElem
{
public:
    void defFldAdded(TRecDef *, unsigned) override { ++told; }
    void defFldRemoving(TRecDef *, unsigned) override { ++told; }

    unsigned long told = 0;
};

// Times `change` on a definition of state.range(0) fields with two counting containers attached,
// each told of every field that comes or goes; building the definition is not timed.
template <class Change> void changeWithContainers(benchmark::State &state, Change change)
{
    auto names = makeNames(state.range(0));
    Counter first, second;
    for (auto _ : state) {
        TRecDef def("bench");
        fill(def, names);
        def.valAtt(&first);
        def.valAtt(&second);
        auto beg = std::chrono::steady_clock::now();
        change(def);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - beg).count());
        def.valDet(&first);
        def.valDet(&second);
    }
    benchmark::DoNotOptimize(first.told + second.told);
}

void BM_ClearWithContainers(benchmark::State &state)
{
    changeWithContainers(state, [](TRecDef &def) { def.fldClear(); });
}

// An assignment of as many other fields: every field removed, then every copy added.
void BM_AssignWithContainers(benchmark::State &state)
{
    TRecDef src("src");
    std::vector<std::string> names = makeNames(state.range(0));
    for (std::string &n : names)
        n = "o" + n; // short enough to stay inside the string, as the target's names
    fill(src, names);
    changeWithContainers(state, [&src](TRecDef &def) { def = src; });
}

} // namespace

BENCHMARK(BM_BareMap)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FldId)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FldPresent)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Append)->Arg(10)->Arg(100000)->Arg(1000000)->UseManualTime();
BENCHMARK(BM_InsertFront)->Arg(100000)->Arg(1000000)->UseManualTime();
BENCHMARK(BM_Build)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByPrepending)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Destroy)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearWithContainers)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignWithContainers)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

#!/usr/bin/env bash
# Builds the trecdef benchmark in Release, runs it and checks the figures against the limits:
# lookups at 100,000 fields at most 2 times a bare hash map, an append at 100,000 fields at most
# 3 times one at 10, an insertion at the front at 100,000 and at 1,000,000 fields at most 10 times
# an append at the same size, building and destroying 100,000 fields under a second each,
# building 80,000 fields by prepending under 0.5 s, clearing 100,000 fields with two containers
# attached under 0.1 s and 200,000 at most 2.5 times that, assigning 100,000 fields over 100,000
# others with two containers attached under 0.5 s and 200,000 at most 2.5 times that.
# Usage: bench/core/run.sh [build folder, default build-bench-core]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench-core}
"$root/scripts/deps.sh" bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIDA_BUILD_BENCH=ON \
    -DORVIDA_BUILD_GATESETUP=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target trecdef_bench -j2 >/dev/null

json=$(mktemp)
trap 'rm -f "$json"' EXIT
# Repetitions interleaved at random, so that the load of a shared machine falls on every
# contender alike; each is judged by its best repetition.
"$build/bench/core/trecdef_bench" --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json

python3 - "$json" <<'PY'
import json, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["run_type"] == "iteration":
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        runs.setdefault(b["run_name"], []).append(b["real_time"] * scale)
def ns(name):
    return min(runs[name])
bad = 0
def check(what, value, limit, unit=""):
    global bad
    ok = value <= limit
    bad += not ok
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {value:.2f}{unit} (limit {limit}{unit})")
print("\nbest of the repetitions:")
for n in (10, 1000, 100000):
    bare = ns(f"BM_BareMap/{n}")
    print(f"     {n:>6} fields: bare map {bare:7.1f} ns, fldId {ns(f'BM_FldId/{n}'):7.1f} ns, "
          f"fldPresent {ns(f'BM_FldPresent/{n}'):7.1f} ns")
bare = ns("BM_BareMap/100000")
check("fldId / bare map at 100000", ns("BM_FldId/100000") / bare, 2)
check("fldPresent / bare map at 100000", ns("BM_FldPresent/100000") / bare, 2)
check("append at 100000 / append at 10",
      ns("BM_Append/100000/manual_time") / ns("BM_Append/10/manual_time"), 3)
for n in (100000, 1000000):
    check(f"insert at the front / append at {n}",
          ns(f"BM_InsertFront/{n}/manual_time") / ns(f"BM_Append/{n}/manual_time"), 10)
check("build of 100000 fields", ns("BM_Build/100000") / 1e9, 1, " s")
check("build of 80000 fields by prepending", ns("BM_BuildByPrepending/80000") / 1e9, 0.5, " s")
check("destruction of 100000 fields", ns("BM_Destroy/100000") / 1e9, 1, " s")
clear = {n: ns(f"BM_ClearWithContainers/{n}/manual_time") for n in (100000, 200000)}
check("clear of 100000 fields with two containers", clear[100000] / 1e9, 0.1, " s")
check("clear with two containers, 200000 / 100000 fields", clear[200000] / clear[100000], 2.5)
assign = {n: ns(f"BM_AssignWithContainers/{n}/manual_time") for n in (100000, 200000)}
check("assignment of 100000 fields with two containers", assign[100000] / 1e9, 0.5, " s")
check("assignment with two containers, 200000 / 100000 fields",
      assign[200000] / assign[100000], 2.5)
sys.exit(1 if bad else 0)
PY

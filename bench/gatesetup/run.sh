#!/usr/bin/env bash
# Builds the gatesetup benchmarks in Release and prints the figures side by side:
#  1. one keystroke in the bond0 address field of the configuration wizard (slot, store, durable
#     write of ether.xml, network check and findings lines) against a bare durable write of the
#     same bytes in the same folder: written aside, flushed, renamed over the old file, the folder
#     flushed (aim: at most 1.5x);
#  2. process start to the configuration wizard shown against a bare QWizard with five empty
#     pages, all offscreen, started in turn (aim: at most 1.3x); and against the same bare
#     wizard given the program's look (the Windows style, the Russian translation, AeroStyle,
#     logo, watermark and title), which leaves the program's own work: its settings files, the
#     check and its pages.
# Then runs the benchmarks of the subfolders that have a run.sh of their own: pkg/ times the
# wizard's one transaction of 20 packages over throwaway overlays of this node against "dpkg -i"
# of each file in turn (aim: at most 0.6x) and against one "apt-get install" of them all (aim:
# at most 1.5x), and the check of 300 packages (aim: at most 1 s); it needs root.
#
# Usage: bench/gatesetup/run.sh [STARTS=31]
# (BUILD_DIR=folder builds there; default build-bench-gatesetup.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
starts=${1:-31}
build=${BUILD_DIR:-$root/build-bench-gatesetup}

"$root/scripts/deps.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIDA_BUILD_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target keystroke_bench startup_probe >/dev/null
bin=$build/bench/gatesetup

scratch=$(mktemp -d "$build/bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen

echo "== keystroke in an address field vs a bare durable write"
# Repetitions of the two in random order, so that a slower or faster moment of the disk hits
# both alike.
KEYSTROKE_BENCH_DIR=$scratch "$bin/keystroke_bench" --benchmark_repetitions=12 \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_out="$scratch/keystroke.json" \
    --benchmark_out_format=json >/dev/null 2>&1
python3 - "$scratch/keystroke.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
def us(name):
    b = runs[name]
    return b["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
bare, key = us("BM_BareDurableWrite/real_time"), us("BM_Keystroke/real_time")
print(f"  bare durable write:          {bare:9.1f} us (median of 12)")
print(f"  keystroke through the page:  {key:9.1f} us (median of 12)")
print(f"  ratio:                       {key / bare:9.2f} (aim: <= 1.50)")
PY

echo "== process start to the wizard shown ($starts starts each, in turn)"
cp "$root/gatesetup/defaults/ether.xml" "$root/gatesetup/defaults/ntp.xml" "$scratch/"
wizard_times=()
bare_times=()
look_times=()
# Microseconds that one start of the probe with ARGS takes.
start_time() { # ARGS...
    local t0 t1
    t0=$(date +%s%N)
    "$bin/startup_probe" "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
}
for ((i = 0; i < starts; ++i)); do
    wizard_times+=("$(start_time wizard "$scratch")")
    bare_times+=("$(start_time bare)")
    look_times+=("$(start_time look)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk -v w="$(median "${wizard_times[@]}")" -v b="$(median "${bare_times[@]}")" \
    -v l="$(median "${look_times[@]}")" 'BEGIN {
    printf "  bare QWizard, five pages:    %9.1f ms (median)\n", b / 1000
    printf "  the same with the look:      %9.1f ms (median)\n", l / 1000
    printf "  configuration wizard:        %9.1f ms (median)\n", w / 1000
    printf "  ratio to the bare wizard:    %9.2f (aim: <= 1.30)\n", w / b
    printf "  ratio to the look alone:     %9.2f (the program'"'"'s own work)\n", w / l
}'

for sub in "$here"/*/run.sh; do
    [ -f "$sub" ] || continue
    echo "== $(basename "$(dirname "$sub")")"
    BUILD_DIR=$build bash "$sub"
done

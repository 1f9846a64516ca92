#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, runs each for SECONDS (default 300), two at a time, and prints
# each one's executions, executions per second and coverage. A target's corpus grows in
# BUILD/corpus/TARGET, seeded from the folders its source names on "// Seeds:" lines and from
# fuzz/seeds/TARGET (without "fuzz_"); a "// Dictionary:" line names its dictionary here. A
# finding (a property that failed, a sanitizer's report) is kept in BUILD/findings/TARGET and
# fails the run; its log says how to run it again.
#
# Usage: fuzz/run.sh [SECONDS] [TARGET...]
#   BUILD_DIR   build folder (default: build-fuzz in the checkout)
#   FUZZ_JOBS   targets run side by side (default: the number of cores)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-300}
shift || true
build=${BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

"$root/scripts/deps.sh" fuzz
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in "$here"/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

# The scratch files of the targets, removed however the run ends.
scratch=$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export FUZZ_SCRATCH=$scratch

run_target() { # NAME
    local name=$1 source=$here/$1.cpp
    local corpus=$build/corpus/$name findings=$build/findings/$name log=$build/logs/$name.log
    mkdir -p "$corpus" "$findings" "$build/logs"
    local seeds=() dict=()
    for folder in $(sed -n 's|^// Seeds: *||p' "$source"); do
        seeds+=("$root/$folder")
    done
    [ -d "$here/seeds/${name#fuzz_}" ] && seeds+=("$here/seeds/${name#fuzz_}")
    local dictionary
    dictionary=$(sed -n 's|^// Dictionary: *||p' "$source")
    [ -n "$dictionary" ] && dict=(-dict="$here/$dictionary")
    local status=0
    "$build/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
    echo "$status" >"$log.status"
}

running=0
for name in "${targets[@]}"; do
    [ -x "$build/$name" ] || { echo "no target $name in $build" >&2; exit 2; }
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-26s %-8s %12s %10s %8s %8s\n' target result executions 'exec/s' cov ft
for name in "${targets[@]}"; do
    log=$build/logs/$name.log
    status=$(cat "$log.status")
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p')
    result=ok
    [ "$status" -eq 0 ] || { result=FINDING; failed=1; }
    printf '%-26s %-8s %12s %10s %8s %8s\n' "$name" "$result" "${executions:--}" "${speed:--}" \
        ${coverage:-- -}
done
if [ "$failed" -ne 0 ]; then
    for name in "${targets[@]}"; do
        log=$build/logs/$name.log
        [ "$(cat "$log.status")" -eq 0 ] && continue
        echo
        echo "== $name: finding (whole log: $log)"
        grep -E -A12 'property failed|ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error|deadly signal' "$log" | head -n 40 ||
            true # head closing early ends grep with SIGPIPE; the report goes on
        grep -E 'Test unit written to' "$log" | sed "s|.*written to \(.*\)|again: $build/$name \1|"
    done
    exit 1
fi

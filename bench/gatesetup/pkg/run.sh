#!/usr/bin/env bash
# The package run against the tools' own time: with fake dpkg and rpm that return at once, a run
# of N packages through the wizard (pkgrun_bench) vs the same 3*N commands run one after another
# from a shell. Prints both side by side with their ratio (the aim: at most 1.3): the median,
# and the best run, which a busy machine disturbs least.
#
# Usage: bench/gatesetup/pkg/run.sh [PACKAGES=50] [REPETITIONS=9]
# (PKGRUN_BENCH=path uses an already built pkgrun_bench instead of building one.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
packages=${1:-50}
repetitions=${2:-9}
build=${BUILD_DIR:-$root/build-bench-pkg}

bench=${PKGRUN_BENCH:-}
if [ -z "$bench" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIDA_BUILD_BENCH=ON \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" -j2 --target pkgrun_bench >/dev/null
    bench=$(find "$build" -type f -name pkgrun_bench -perm -u+x | head -n1)
fi
[ -x "$bench" ] || { echo "run.sh: no pkgrun_bench built" >&2; exit 1; }

export PATH="$here/tools:$PATH"
unset DEBIAN_FRONTEND

# The same commands the wizard runs, in the same order, each started by the shell.
shell_run() {
    local i file name
    for ((i = 0; i < packages; ++i)); do
        if ((i % 2)); then
            file=/bench/pkg$i.rpm
            name=$(rpm -qip "$file")
            name=${name#*: }
            name=${name%%$'\n'*}
            rpm -qi "$name" >/dev/null 2>&1 || true
            rpm -i --force "$file" >/dev/null 2>&1
        else
            file=/bench/pkg$i.deb
            name=$(dpkg -f "$file" Package)
            dpkg -s "$name" >/dev/null 2>&1 || true
            DEBIAN_FRONTEND=noninteractive dpkg -i --force-overwrite "$file" >/dev/null 2>&1
        fi
    done
}

median() { grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
best() { grep . | sort -n | head -n1; }

# Alternating the two, so that a change in the machine's load hits both alike.
shell_times=""
wizard_times=""
for ((r = 0; r < repetitions; ++r)); do
    start=$(date +%s%N)
    shell_run
    shell_times+="$((($(date +%s%N) - start) / 1000))"$'\n'
    wizard_times+="$("$bench" "$packages" 1 2>/dev/null)"$'\n'
done

awk -v n="$packages" -v r="$repetitions" \
    -v sm="$(median <<<"$shell_times")" -v wm="$(median <<<"$wizard_times")" \
    -v sb="$(best <<<"$shell_times")" -v wb="$(best <<<"$wizard_times")" 'BEGIN {
    printf "%d packages, %d commands, %d runs each (fake tools that return at once)\n", n, 3 * n, r
    printf "              shell script   wizard run   ratio (aim: <= 1.30)\n"
    printf "  median    %10.1f ms %10.1f ms   %5.2f\n", sm / 1000, wm / 1000, wm / sm
    printf "  best      %10.1f ms %10.1f ms   %5.2f\n", sb / 1000, wb / 1000, wb / sb
}'

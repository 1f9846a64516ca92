#!/usr/bin/env bash
# The package run against the tools' own time, the wizard (pkgrun_bench) against a shell script
# running the same commands one after another (all but the wizard's query after each install,
# which the figure thus includes), alternating, so that a change in the machine's load hits both
# alike:
#  1. the real dpkg installing 20 small packages, built here, into a throwaway root (DPKG_ROOT)
#     whose database is a copy of this machine's own (/var/lib/dpkg/status and info/; copied
#     before every run, never written): what an operator waits for; aim: at most 1.05. Beside
#     it, the check of the same set as the installation page is entered (private copies, the
#     checker over the copied database), up to the last verdict shown: aim at most 1 s, and at
#     most 10% of the run that follows;
#  2. a fake dpkg that returns at once: what starting a process from a large GUI process
#     costs beside starting it from a shell; no aim, shown for comparison.
# Prints the medians and the best runs side by side with their ratios. Checks at the end that
# the machine's own package database is unchanged.
#
# Usage: bench/gatesetup/pkg/run.sh [REAL_RUNS=7] [FAKE_PACKAGES=50] [FAKE_RUNS=9]
# (PKGRUN_BENCH=path uses an already built pkgrun_bench instead of building one.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
real_runs=${1:-7}
fake_packages=${2:-50}
fake_runs=${3:-9}
real_packages=20
build=${BUILD_DIR:-$root/build-bench-pkg}

bench=${PKGRUN_BENCH:-}
if [ -z "$bench" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIDA_BUILD_BENCH=ON \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" -j2 --target pkgrun_bench >/dev/null
    bench=$(find "$build" -type f -name pkgrun_bench -perm -u+x | head -n1)
fi
[ -x "$bench" ] || { echo "run.sh: no pkgrun_bench built" >&2; exit 1; }

scratch=$(mktemp -d /var/tmp/pkgrun-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
unset DEBIAN_FRONTEND
export QT_QPA_PLATFORM=offscreen

now_us() { echo $(($(date +%s%N) / 1000)); }
median() { grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
best() { grep . | sort -n | head -n1; }
report() { # TITLE AIM SHELL_TIMES WIZARD_TIMES
    awk -v title="$1" -v aim="$2" \
        -v sm="$(median <<<"$3")" -v wm="$(median <<<"$4")" \
        -v sb="$(best <<<"$3")" -v wb="$(best <<<"$4")" 'BEGIN {
        printf "%s\n", title
        printf "              shell script   wizard run   ratio%s\n", aim
        printf "  median    %10.1f ms %10.1f ms   %5.2f\n", sm / 1000, wm / 1000, wm / sm
        printf "  best      %10.1f ms %10.1f ms   %5.2f\n", sb / 1000, wb / 1000, wb / sb
    }'
}

# --- 1. The real dpkg into a throwaway root. ---
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg-deb >/dev/null; then
    echo "real dpkg: skipped (needs root and dpkg-deb)"
    real_runs=0
fi
database_state() {
    md5sum /var/lib/dpkg/status
    find /var/lib/dpkg/info -type f -printf '%P %s %T@\n' | sort | md5sum
}
database_state >"$scratch/database.before"

debs=$scratch/debs
mkdir -p "$debs"
: >"$scratch/real.offer"
for ((i = 0; i < real_packages; ++i)); do
    tree=$scratch/tree$i
    mkdir -p "$tree/DEBIAN" "$tree/opt/orvida-bench/pkg$i"
    printf 'Package: orvida-bench-%d\nVersion: 1.0\nArchitecture: all\nMaintainer: Bench <bench@example.invalid>\nDescription: benchmark package %d\n' \
        "$i" "$i" >"$tree/DEBIAN/control"
    for f in a b c; do echo "pkg$i $f" >"$tree/opt/orvida-bench/pkg$i/$f.txt"; done
    dpkg-deb --root-owner-group -b "$tree" "$debs/pkg$i.deb" >/dev/null
    printf '%s|Пакет %d\n' "$debs/pkg$i.deb" "$i" >>"$scratch/real.offer"
done

export DPKG_ROOT=$scratch/root
fresh_root() {
    rm -rf "$DPKG_ROOT"
    mkdir -p "$DPKG_ROOT/var/lib/dpkg/updates" "$DPKG_ROOT/var/lib/dpkg/triggers" \
        "$DPKG_ROOT/var/lib/dpkg/alternatives"
    cp /var/lib/dpkg/status "$DPKG_ROOT/var/lib/dpkg/status"
    cp -r /var/lib/dpkg/info "$DPKG_ROOT/var/lib/dpkg/info"
    touch "$DPKG_ROOT/var/lib/dpkg/available"
    # The copy written out now, not in the background of the run that follows.
    sync -f "$DPKG_ROOT/var/lib/dpkg/status"
}
all_installed() { # WHO
    local n
    n=$(dpkg-query -W -f='${db:Status-Status}\n' 'orvida-bench-*' 2>/dev/null | grep -cx installed || true)
    [ "$n" = "$real_packages" ] || { echo "run.sh: the $1 installed $n of $real_packages" >&2; exit 1; }
}

# The commands the wizard runs for one package, in the same order, each started by the shell.
shell_deb() { # FILE
    local name
    name=$(dpkg -f "$1" Package)
    dpkg -s "$name" >/dev/null 2>&1 || true
    DEBIAN_FRONTEND=noninteractive dpkg -i --force-overwrite "$1" >/dev/null 2>&1
}
shell_rpm() { # FILE
    local name
    name=$(rpm -qip "$1")
    name=${name#*: }
    name=${name%%$'\n'*}
    rpm -qi "$name" >/dev/null 2>&1 || true
    rpm -i --force "$1" >/dev/null 2>&1
}
# The packages of an offer file, in its order.
shell_run() { # OFFER
    local file
    while IFS='|' read -r file _; do
        case "$file" in
        *deb) shell_deb "$file" ;;
        *rpm) shell_rpm "$file" ;;
        esac
    done <"$1"
}

shell_times=""
wizard_times=""
check_times=""
# pkgrun_bench prints "CHECK RUN" in microseconds.
wizard_run() { # OFFER
    local times
    times=$("$bench" "$1" 2>"$scratch/pkgrun_bench.log") || {
        cat "$scratch/pkgrun_bench.log" >&2
        return 1
    }
    check_times+="${times%% *}"$'\n'
    wizard_times+="${times##* }"$'\n'
}
for ((r = 0; r < real_runs; ++r)); do
    # Which goes first alternates too: the first of a pair meets a colder cache.
    for who in $( ((r % 2)) && echo "wizard shell" || echo "shell wizard"); do
        fresh_root
        if [ "$who" = shell ]; then
            start=$(now_us)
            shell_run "$scratch/real.offer"
            shell_times+="$(($(now_us) - start))"$'\n'
        else
            wizard_run "$scratch/real.offer"
        fi
        all_installed "$who"
    done
done
if ((real_runs > 0)); then
    report "$real_packages packages with the real dpkg into a throwaway root, $real_runs runs each" \
        " (aim: <= 1.05)" "$shell_times" "$wizard_times"
    awk -v n="$real_packages" -v cm="$(median <<<"$check_times")" -v cb="$(best <<<"$check_times")" \
        -v wm="$(median <<<"$wizard_times")" 'BEGIN {
        printf "the check of the same %d packages, entering the page to the last verdict shown\n", n
        printf "  median    %10.1f ms (aim: <= 1000)   %5.1f%% of the run (aim: <= 10%%)\n", cm / 1000, 100 * cm / wm
        printf "  best      %10.1f ms\n", cb / 1000
    }'
fi

database_state >"$scratch/database.after"
cmp -s "$scratch/database.before" "$scratch/database.after" ||
    { echo "run.sh: the machine's package database changed" >&2; exit 1; }
unset DPKG_ROOT

# --- 2. Fake tools that return at once. ---
# The files exist (the page copies them) but are no packages: the check cannot decide and lets
# each go on. Only .deb files: a file named .rpm that is no package is refused.
: >"$scratch/fake.offer"
mkdir -p "$scratch/fake"
for ((i = 0; i < fake_packages; ++i)); do
    echo "not a package" >"$scratch/fake/pkg$i.deb"
    printf '%s|Package %d\n' "$scratch/fake/pkg$i.deb" "$i" >>"$scratch/fake.offer"
done

shell_times=""
wizard_times=""
for ((r = 0; r < fake_runs; ++r)); do
    start=$(now_us)
    PATH="$here/tools:$PATH" shell_run "$scratch/fake.offer"
    shell_times+="$(($(now_us) - start))"$'\n'
    PATH="$here/tools:$PATH" wizard_run "$scratch/fake.offer"
done
report "$fake_packages packages, $((3 * fake_packages)) commands, $fake_runs runs each (fake tools that return at once)" \
    "" "$shell_times" "$wizard_times"

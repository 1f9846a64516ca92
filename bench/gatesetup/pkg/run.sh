#!/usr/bin/env bash
# The package run of the wizard against the package tools' own time, over a copy of this node:
# every measured run lays fresh throwaway overlays over the node's package database and the
# folders packages write (e2e_package_overlays, in a private mount namespace of its own, with
# private /tmp, /run and /var/log), so that each starts from the machine's own state and the
# machine never changes (checked at the end). For 20 small packages built here, side by side:
#  - the wizard (pkgrun_bench), from "Установить" until every row shows its package installed;
#    nothing is installed before, so no question is asked, and the check before it is apart;
#  - a shell running "dpkg -i FILE" for each file in turn, as a tool going one file at a time;
#  - one "apt-get install" of the same files with the options the wizard gives it: the
#    transaction the wizard runs, without the wizard.
# The three take turns in a turning order, so that a change in the machine's load hits all alike.
# Prints the medians and the best runs with their ratios; then the check of 300 packages as the
# installation page is entered (private copies, the checker, the simulated transaction), up to
# the last verdict shown.
#
# Usage: bench/gatesetup/pkg/run.sh [RUNS=7] [CHECK_PACKAGES=300] [CHECK_RUNS=3]   (as root)
# (PKGRUN_BENCH=path uses an already built pkgrun_bench instead of building one; BUILD_DIR=folder
# builds there, default build-bench-pkg.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
fail() {
    echo "run.sh: $*" >&2
    exit 1
}
. "$root/tests/gatesetup/e2e_common.sh"

# Options the wizard gives apt-get for its transaction (CPackageInstaller::command).
apt_options=(--yes --no-remove -o Dir::Etc::SourceList= -o Dir::Etc::SourceParts=
    -o APT::Install-Recommends=false -o Dpkg::Options::=--force-confdef
    -o Dpkg::Options::=--force-confold -o DPkg::Lock::Timeout=120 -o APT::Status-Fd=3)
now_us() { echo $(($(date +%s%N) / 1000)); }

# ---- one measured run, inside a private mount namespace: prints its time in microseconds ----
if [ "${1:-}" = --measure ]; then
    who=$2 offer=$3 upper=$4 bench=$5 expected=$6
    mount --make-rprivate /
    e2e_private_folders
    e2e_package_overlays "$upper"
    # The database written once before the clock starts: the overlay's first write copies the
    # whole file up, which a real node never does.
    touch /var/lib/dpkg/status
    files=()
    while IFS='|' read -r file _; do files+=("$file"); done <"$offer"
    export DEBIAN_FRONTEND=noninteractive
    case "$who" in
    wizard | check)
        times=$("$bench" $([ "$who" = check ] && echo --check-only) "$offer" 2>"$upper.log") ||
            fail "pkgrun_bench failed: $(cat "$upper.log")"
        if [ "$who" = check ]; then echo "${times%% *}"; else echo "${times##* }"; fi
        ;;
    dpkg)
        start=$(now_us)
        for file in "${files[@]}"; do dpkg -i "$file" >/dev/null 2>&1 || fail "dpkg -i $file failed"; done
        echo $(($(now_us) - start))
        ;;
    apt-get)
        start=$(now_us)
        apt-get install "${apt_options[@]}" "${files[@]}" >/dev/null 2>&1 3>/dev/null ||
            fail "apt-get install failed"
        echo $(($(now_us) - start))
        ;;
    esac
    n=$(dpkg-query -W -f='${db:Status-Status}\n' 'orvida-bench-*' 2>/dev/null | grep -cx installed || true)
    [ "$n" = "$expected" ] || fail "the $who run installed $n of $expected packages"
    exit 0
fi

runs=${1:-7}
check_packages=${2:-300}
check_runs=${3:-3}
packages=20
build=${BUILD_DIR:-$root/build-bench-pkg}
[ "$(id -u)" -eq 0 ] || fail "needs root (mount namespaces, package tools)"
for tool in unshare apt-get dpkg dpkg-deb; do command -v "$tool" >/dev/null || fail "$tool is missing"; done

bench=${PKGRUN_BENCH:-}
if [ -z "$bench" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIDA_BUILD_BENCH=ON \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" -j2 --target pkgrun_bench >/dev/null
    bench=$(find "$build" -type f -name pkgrun_bench -perm -u+x | head -n1)
fi
[ -x "$bench" ] || fail "no pkgrun_bench built"
bench=$(realpath "$bench")

scratch=$(mktemp -d /var/tmp/pkgrun-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen

database_state() {
    md5sum /var/lib/dpkg/status
    find /var/lib/dpkg/info -type f -printf '%P %s %T@\n' | sort | md5sum
}
database_state >"$scratch/database.before"

# Packages of three small files each, and the offers of the first PACKAGES and of all.
make_packages() { # COUNT
    local i tree
    for ((i = 0; i < $1; ++i)); do
        tree=$scratch/tree
        rm -rf "$tree"
        mkdir -p "$tree/DEBIAN" "$tree/opt/orvida-bench/pkg$i"
        printf 'Package: orvida-bench-%d\nVersion: 1.0\nArchitecture: all\nMaintainer: Bench <bench@example.invalid>\nDescription: benchmark package %d\n' \
            "$i" "$i" >"$tree/DEBIAN/control"
        for f in a b c; do echo "pkg$i $f" >"$tree/opt/orvida-bench/pkg$i/$f.txt"; done
        dpkg-deb --root-owner-group -b "$tree" "$scratch/debs/pkg$i.deb" >/dev/null
        printf '%s|Пакет %d\n' "$scratch/debs/pkg$i.deb" "$i"
    done
}
mkdir -p "$scratch/debs"
make_packages "$((check_packages > packages ? check_packages : packages))" >"$scratch/all.offer"
head -n "$packages" "$scratch/all.offer" >"$scratch/run.offer"
head -n "$check_packages" "$scratch/all.offer" >"$scratch/check.offer"

measure() { # WHO OFFER EXPECTED_INSTALLED
    local upper
    upper=$(mktemp -d "$scratch/overlay.XXXXXX")
    unshare --mount bash "$0" --measure "$1" "$2" "$upper" "$bench" "$3"
}

declare -A times=()
order=(wizard dpkg apt-get)
for ((r = 0; r < runs; ++r)); do
    # Which goes first turns too: the first of a round meets a colder cache.
    for ((k = 0; k < 3; ++k)); do
        who=${order[$(((r + k) % 3))]}
        times[$who]+="$(measure "$who" "$scratch/run.offer" "$packages")"$'\n'
    done
done
for ((r = 0; r < check_runs; ++r)); do
    times[check]+="$(measure check "$scratch/check.offer" 0)"$'\n'
done

median() { grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
best() { grep . | sort -n | head -n1; }
awk -v n="$packages" -v runs="$runs" \
    -v wm="$(median <<<"${times[wizard]}")" -v wb="$(best <<<"${times[wizard]}")" \
    -v dm="$(median <<<"${times[dpkg]}")" -v db="$(best <<<"${times[dpkg]}")" \
    -v am="$(median <<<"${times[apt-get]}")" -v ab="$(best <<<"${times[apt-get]}")" 'BEGIN {
    printf "%d packages over a copy of this node, %d runs each\n", n, runs
    printf "            wizard run   dpkg -i each   apt-get once   wizard/dpkg  wizard/apt-get  apt-get/dpkg\n"
    printf "  median %10.1f ms %11.1f ms %11.1f ms %12.2f %15.2f %13.2f\n", wm / 1000, dm / 1000, am / 1000, wm / dm, wm / am, am / dm
    printf "  best   %10.1f ms %11.1f ms %11.1f ms %12.2f %15.2f %13.2f\n", wb / 1000, db / 1000, ab / 1000, wb / db, wb / ab, ab / db
}'
awk -v n="$check_packages" -v runs="$check_runs" \
    -v cm="$(median <<<"${times[check]}")" -v cb="$(best <<<"${times[check]}")" 'BEGIN {
    printf "the check of %d packages, entering the page to the last verdict shown, %d runs\n", n, runs
    printf "  median %10.1f ms   best %10.1f ms\n", cm / 1000, cb / 1000
}'

database_state >"$scratch/database.after"
cmp -s "$scratch/database.before" "$scratch/database.after" || fail "the machine's package database changed"

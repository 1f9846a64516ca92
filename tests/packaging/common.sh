# What the package tests share; sourced with the build folder as $1 and, for pack, the CPack
# generator as $2.
# Gives: $build, $src (the source folder), $tmp (removed when the test passes, kept and named
# when it fails), fail MESSAGE, and pack OUTDIR [VERSION [PRE_BUILD_SCRIPT]], which packs from
# the build and prints the one package file it made.
set -euo pipefail
build=$(cd "$1" && pwd)
generator=${2:-}
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
keep=1
trap '[ $keep -eq 0 ] && rm -rf "$tmp" || echo "evidence kept in $tmp" >&2' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

pack() {
    local extra=()
    [ $# -gt 1 ] && extra+=(-R "$2")
    [ $# -gt 2 ] && extra+=(-D "CPACK_PRE_BUILD_SCRIPTS=$3")
    cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$1" "${extra[@]}" \
        >"$1.log" 2>&1 || { cat "$1.log" >&2; fail "cpack failed"; }
    sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$1.log"
}

# A pre-build script for pack: the packed ether.xml becomes a new default, as a later version
# of the product might deliver.
new_default_script() {
    cat >"$tmp/new-default.cmake" <<'CMAKE'
file(APPEND "${CPACK_TEMPORARY_DIRECTORY}/etc/orvida/gate/ether.xml" "<!-- new default -->\n")
CMAKE
    echo "$tmp/new-default.cmake"
}

# Checks an installed rotation rule of the run log: logrotate reads it without a complaint, and a
# copy of it that points to a log in a folder of ours rotates a log past 1 MiB into a first
# generation left uncompressed (a run may still be writing to it), leaves an empty log of mode
# 0640, and compresses that generation at the next rotation.
check_logrotate_rule() { # RULE
    command -v logrotate >/dev/null || fail "logrotate is missing (scripts/deps.sh test)"
    logrotate --debug --state "$tmp/logrotate.state" "$1" >"$tmp/logrotate-debug.log" 2>&1 ||
        { cat "$tmp/logrotate-debug.log" >&2; fail "logrotate --debug refused the rule"; }
    ! grep -qi 'error' "$tmp/logrotate-debug.log" ||
        { cat "$tmp/logrotate-debug.log" >&2; fail "logrotate --debug complained"; }
    local logs="$tmp/rotated-logs"
    mkdir -m 0750 "$logs"
    sed "s|/var/log/orvida/gatesetup.log|$logs/gatesetup.log|" "$1" >"$tmp/rule"
    head -c 1100000 /dev/zero | tr '\0' x >"$logs/gatesetup.log"
    chmod 0640 "$logs/gatesetup.log"
    logrotate --state "$tmp/logrotate.state" "$tmp/rule" >"$tmp/logrotate.log" 2>&1 ||
        { cat "$tmp/logrotate.log" >&2; fail "logrotate failed on a full log"; }
    [ -f "$logs/gatesetup.log.1" ] || { ls -l "$logs" >&2; fail "the full log was not rotated"; }
    [ ! -s "$logs/gatesetup.log" ] && [ "$(stat -c %a "$logs/gatesetup.log")" = 640 ] ||
        fail "no empty 0640 log after the rotation"
    head -c 1100000 /dev/zero | tr '\0' y >"$logs/gatesetup.log"
    logrotate --state "$tmp/logrotate.state" "$tmp/rule" >>"$tmp/logrotate.log" 2>&1 ||
        { cat "$tmp/logrotate.log" >&2; fail "logrotate failed on the second full log"; }
    [ -f "$logs/gatesetup.log.2.gz" ] && [ -f "$logs/gatesetup.log.1" ] ||
        { ls -l "$logs" >&2; fail "the second rotation did not compress the first generation"; }
}

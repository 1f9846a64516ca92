# Sourced by every fake tool: appends "tool [arg] [arg] ..." to $FAKE_LOG, one line a call.
fake_log() {
    [ -n "$FAKE_LOG" ] || return 0
    line=${0##*/}
    for arg in "$@"; do
        line="$line [$arg]"
    done
    printf '%s\n' "$line" >>"$FAKE_LOG"
}
fake_log "$@"

# The package name a fake finds in a package file: its base name without the suffix.
fake_name() {
    name=${1##*/}
    printf '%s\n' "${name%.*}"
}

# What rpm -qip and rpm -qi print for the package $1.
fake_rpm_info() {
    printf 'Name        : %s\nVersion     : 2.5\nRelease     : 1\nArchitecture: noarch\n' "$1"
}

# Installs made by a fake are kept beside $FAKE_LOG, so that a later query finds the package:
# fake_install FILE marks its package; fake_installed NAME KIND prints the version of a marked
# package, as the checker's report $FAKE_REPORT.KIND gives it (else 1.0), and fails for another.
fake_install() {
    [ -n "$FAKE_LOG" ] && touch "$FAKE_LOG.installed.$(fake_name "$1")"
    return 0
}
fake_installed() {
    [ -n "$FAKE_LOG" ] && [ -f "$FAKE_LOG.installed.$1" ] || return 1
    version=""
    [ -f "$FAKE_REPORT.$2" ] &&
        version=$(awk -F '\t' -v name="$1" '$1 == "package" && $3 == name { print $4; exit }' \
            "$FAKE_REPORT.$2")
    printf '%s\n' "${version:-1.0}"
}

# The architecture of package $1 as the report $FAKE_REPORT.KIND gives it (else all).
fake_arch() {
    arch=""
    [ -f "$FAKE_REPORT.$2" ] &&
        arch=$(awk -F '\t' -v name="$1" '$1 == "package" && $3 == name { print $5; exit }' \
            "$FAKE_REPORT.$2")
    printf '%s\n' "${arch:-all}"
}

# Version 1.0 for a package named in $FAKE_INSTALLED (installed before the run); fails otherwise.
fake_preinstalled() {
    for installed in $FAKE_INSTALLED; do
        [ "$installed" = "$1" ] && { echo 1.0; return 0; }
    done
    return 1
}

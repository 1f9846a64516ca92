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
    fake_reported "$1" "$2" 4 1.0
}

# Field N of the "package" line of package $1 in the report $FAKE_REPORT.KIND (4: version,
# 5: architecture), else DEFAULT.
fake_reported() { # NAME KIND N DEFAULT
    value=""
    [ -f "$FAKE_REPORT.$2" ] &&
        value=$(awk -F '\t' -v name="$1" -v n="$3" '$1 == "package" && $3 == name { print $n; exit }' \
            "$FAKE_REPORT.$2")
    printf '%s\n' "${value:-$4}"
}

# Version 1.0 for a package named in $FAKE_INSTALLED (installed before the run); fails otherwise.
fake_preinstalled() {
    for installed in $FAKE_INSTALLED; do
        [ "$installed" = "$1" ] && { echo 1.0; return 0; }
    done
    return 1
}

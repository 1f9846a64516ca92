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

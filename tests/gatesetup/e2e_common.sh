# What the end-to-end scripts share; sourced after they define fail MESSAGE. Only functions.

# Copies the program BINARY to WORK/bin/gatesetup, with the package checkers where it looks for
# them (../libexec/gatesetup): a private /tmp would hide a build under /tmp.
e2e_copy_program() { # BINARY WORK
    local checker
    install -D -m 0755 "$1" "$2/bin/gatesetup"
    for checker in "$(dirname "$1")"/../libexec/gatesetup/gatesetup-*check; do
        [ -e "$checker" ] || continue
        install -D -m 0755 "$checker" "$2/libexec/gatesetup/$(basename "$checker")"
    done
}

# Copies the program of WORK (see e2e_copy_program) with its checkers to a tmpfs at /mnt and
# prints its path there: a checker is run only where every folder above it is closed to other
# users, and /var/tmp is not. Call inside a private mount namespace.
e2e_trusted_program() { # WORK
    mount -t tmpfs -o mode=0755 tmpfs /mnt
    (umask 022 && e2e_copy_program "$1/bin/gatesetup" /mnt)
    echo /mnt/bin/gatesetup
}

# Runs SCRIPT again with ARGS in a private mount namespace (unshare with OPTIONS), with E2E_WORK
# set to WORK, and ends this shell: WORK is removed when the run passed and kept as evidence when
# it did not.
e2e_run_inside() { # NAME WORK "OPTIONS" SCRIPT ARGS...
    local name=$1 work=$2 options=$3 status=0
    shift 3
    # shellcheck disable=SC2086 # the options are words of their own
    E2E_WORK=$work unshare $options bash "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$name: FAILED; evidence kept in $work" >&2
        exit "$status"
    fi
    rm -rf "$work"
    echo "$name: passed"
    exit 0
}

# Gives this namespace its own /tmp (with an empty hand-over folder /tmp/orvida), its own folder
# for the single-instance lock and its own empty /var/log for the run log, so that nothing of the
# machine's or of another run is seen or left behind. Whatever the run needs from a checkout under
# /tmp must be copied out before.
e2e_private_folders() {
    mount --make-rprivate /
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    mkdir -m 0755 /tmp/orvida
    mkdir -p /run/gatesetup
    mount -t tmpfs -o mode=0755 tmpfs /run/gatesetup
    mount -t tmpfs -o mode=0755 tmpfs /var/log
}

# Gives this namespace a writable, throwaway /etc (an overlay whose upper layer is a tmpfs below
# WORK) and an empty tmpfs at /etc/orvida with the settings folder /etc/orvida/gate in it, so that
# the machine's own files never change.
e2e_private_settings() { # WORK
    mkdir -p "$1/overlay"
    mount -t tmpfs tmpfs "$1/overlay"
    mkdir "$1/overlay/up" "$1/overlay/work"
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/overlay/up,workdir=$1/overlay/work" /etc
    mkdir -p /etc/orvida
    mount -t tmpfs -o mode=0755 tmpfs /etc/orvida
    mkdir -m 0755 /etc/orvida/gate
}

# Starts Xvfb with a screen of GEOMETRY (such as 1024x768x24) on a display number it picks
# itself, so that runs side by side never meet; its log goes to LOG. Sets DISPLAY and xvfb_pid.
e2e_start_xvfb() { # GEOMETRY LOG
    local number
    number=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$number" 2>"$2" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$number" ] && break
        sleep 0.1
    done
    [ -s "$number" ] || fail "Xvfb did not start (see $2)"
    export DISPLAY=":$(cat "$number")"
    rm -f "$number"
}

# Waits up to SECONDS (default 20) until exactly N windows whose title matches TITLE are shown.
e2e_windows() { # N TITLE [SECONDS]
    local shown=0
    for _ in $(seq $((${3:-20} * 10))); do
        shown=$({ xdotool search --onlyvisible --name "$2" 2>/dev/null || true; } | wc -l)
        [ "$shown" -eq "$1" ] && return 0
        sleep 0.1
    done
    fail "$shown windows titled '$2' are shown, not $1"
}

# Waits up to SECONDS for the background process PID to end; its exit status goes to e2e_status.
e2e_wait() { # PID SECONDS
    for _ in $(seq $(($2 * 10))); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$1" 2>/dev/null && fail "process $1 did not end within $2 s"
    e2e_status=0
    wait "$1" || e2e_status=$?
}

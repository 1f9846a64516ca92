# What the end-to-end scripts share; sourced after they define fail MESSAGE (e2e_fail does what
# most of them want of it). Only functions; the few that several scripts call very often (key,
# start_wizard, wizard_status) go without a prefix.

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

# Gives this namespace its own /tmp (with an empty hand-over folder /tmp/orvida), its own /run
# for the single-instance lock and its own empty /var/log for the run log, so that nothing of the
# machine's or of another run is seen or left behind: every folder made here lies on one of these
# tmpfs, none on the machine's own /run. Whatever the run needs from a checkout under /tmp must be
# copied out before.
e2e_private_folders() {
    mount --make-rprivate /
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    # A checkout under /tmp is hidden now: a tool that looks its working folder up by name
    # (pyenv's python3 does) would fail in it.
    cd /
    mkdir -m 0755 /tmp/orvida
    mount -t tmpfs -o mode=0755 tmpfs /run
    mkdir -m 0755 /run/gatesetup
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
# itself, so that runs side by side never meet; its log goes to LOG. Sets DISPLAY and xvfb_pid,
# and the environment the program is run in: Qt on X, the C locale in UTF-8, no session.
e2e_start_xvfb() { # GEOMETRY LOG
    local number
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
    unset XAUTHORITY SESSION_MANAGER
    # Qt's runtime folder on this namespace's /run: left unset, Qt makes one in TMPDIR, which
    # may lie outside the namespace.
    XDG_RUNTIME_DIR=$(mktemp -d /run/xdg-runtime.XXXXXX)
    export XDG_RUNTIME_DIR
    number=$(mktemp)
    # -noreset: the server would otherwise reset when its last client goes, and a program
    # started in that moment would find no display.
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$number" 2>"$2" &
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

# Waits up to SECONDS until the command CMD succeeds; whether it did is the status.
e2e_until() { # SECONDS CMD...
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Ends, when this shell exits, every background job it started (the program, Xvfb, strace); when
# it exits with a failure it first runs the command EVIDENCE, if given, to keep what it saw.
e2e_kill_on_exit() { # [EVIDENCE]
    e2e_evidence=${1:-}
    trap e2e_exit EXIT
}
e2e_exit() {
    local result=$?
    if [ "$result" -ne 0 ] && [ -n "$e2e_evidence" ]; then "$e2e_evidence" || true; fi
    # shellcheck disable=SC2046 # one id a word
    kill $(jobs -p) 2>/dev/null || true
    exit "$result"
}

# Presses KEYS in the focused window and gives the program a moment to act on them.
key() { # KEYS...
    xdotool key --clearmodifiers "$@"
    sleep 0.3
}

# Waits up to 30 s for a shown window whose title matches TITLE and focuses it; of several, the
# newest (the topmost), or the oldest with "oldest". Sets focused to its id.
e2e_focus() { # TITLE [oldest]
    local shown
    shown=$(timeout 30 xdotool search --sync --onlyvisible --name "$1") ||
        fail "no window titled '$1' appeared"
    if [ "${2:-}" = oldest ]; then focused=$(head -n 1 <<<"$shown"); else focused=$(tail -n 1 <<<"$shown"); fi
    xdotool windowfocus --sync "$focused" 2>/dev/null || true
    sleep 0.3
}

# Starts the program with its ARGS in the background, its output added to LOG, and focuses its
# window "Инсталляция" (up to 30 s), under any box it opens at once. Sets wizard_pid and window.
start_wizard() { # LOG PROGRAM ARGS...
    local log=$1
    shift
    "$@" >>"$log" 2>&1 &
    wizard_pid=$!
    e2e_focus '^Инсталляция$' oldest
    window=$focused
    sleep 0.2
}

# Waits up to SECONDS (default 30) for the program start_wizard started to end; its exit status
# goes to status.
wizard_status() { # [SECONDS]
    e2e_wait "$wizard_pid" "${1:-30}"
    status=$e2e_status
    wizard_pid=""
}

# Clicks "Отмена" of the wizard window WINDOW; it has no shortcut, and stands at the bottom right
# of the fixed-size window.
e2e_click_cancel() { # WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH - 52)) $((HEIGHT - 26)) click 1
}

# Builds OUT, the package orvida-e2e-NAME of VERSION with the one file /opt/orvida-e2e/NAME.txt
# holding NAME, the CONTROL-LINEs added to its control file; with -p, the script POSTINST as its
# postinst; with -c, the configuration file /etc/orvida-e2e/NAME.conf holding TEXT.
e2e_make_deb() { # [-p POSTINST] [-c TEXT] NAME VERSION OUT [CONTROL-LINE...]
    local postinst="" conffile=no conftext="" tree line
    while :; do
        case "$1" in
        -p) postinst=$2 ;;
        -c) conffile=yes conftext=$2 ;;
        *) break ;;
        esac
        shift 2
    done
    tree=$(mktemp -d "${TMPDIR:-/tmp}/e2e-deb.XXXXXX")
    mkdir -p "$tree/DEBIAN" "$tree/opt/orvida-e2e"
    {
        printf 'Package: orvida-e2e-%s\nVersion: %s\nArchitecture: all\n' "$1" "$2"
        printf 'Maintainer: Test <test@example.invalid>\nDescription: end-to-end test package %s\n' "$1"
        for line in "${@:4}"; do printf '%s\n' "$line"; done
    } >"$tree/DEBIAN/control"
    echo "$1" >"$tree/opt/orvida-e2e/$1.txt"
    [ -z "$postinst" ] || install -m 0755 "$postinst" "$tree/DEBIAN/postinst"
    if [ "$conffile" = yes ]; then
        mkdir -p "$tree/etc/orvida-e2e"
        printf '%s\n' "$conftext" >"$tree/etc/orvida-e2e/$1.conf"
        # As a package built long before it is installed: dpkg gives its files their times.
        touch -d 2020-01-01 "$tree/etc/orvida-e2e/$1.conf"
        echo "/etc/orvida-e2e/$1.conf" >"$tree/DEBIAN/conffiles"
    fi
    dpkg-deb --root-owner-group -Zgzip -b "$tree" "$3" >/dev/null || fail "dpkg-deb could not build $3"
    rm -rf "$tree"
}

# Builds OUT, the rpm package orvida-e2e-NAME of VERSION-RELEASE with the one file
# /opt/orvida-e2e/NAME.rpm.txt holding NAME and the RECIPE-LINEs (such as "Requires: ...") added
# to its header.
e2e_make_rpm() { # NAME VERSION RELEASE OUT [RECIPE-LINE...]
    local top line
    top=$(mktemp -d "${TMPDIR:-/tmp}/e2e-rpm.XXXXXX")
    {
        printf 'Name: orvida-e2e-%s\nVersion: %s\nRelease: %s\n' "$1" "$2" "$3"
        printf 'Summary: end-to-end test package %s\nLicense: none\nBuildArch: noarch\n' "$1"
        for line in "${@:5}"; do printf '%s\n' "$line"; done
        printf '\n%%description\nEnd-to-end test package %s.\n\n%%install\n' "$1"
        printf 'mkdir -p %%{buildroot}/opt/orvida-e2e\necho %s >%%{buildroot}/opt/orvida-e2e/%s.rpm.txt\n' "$1" "$1"
        printf '\n%%files\n/opt/orvida-e2e/%s.rpm.txt\n' "$1"
    } >"$top/recipe"
    rpmbuild -bb --quiet --define "_topdir $top" "$top/recipe" >"$top/build.log" 2>&1 ||
        fail "rpmbuild could not build $4: $(cat "$top/build.log")"
    cp "$top"/RPMS/noarch/*.rpm "$4"
    rm -rf "$top"
}

# Lays throwaway overlays over the node's own package databases and everything a package may
# write (/etc, /usr, /opt, /var/lib, /var/cache, and /root, where root's rpm keeps its database;
# their upper layers on a tmpfs of this namespace),
# so that the real apt-get, dpkg and rpm act on a copy of this very node and the machine's own
# files never change. UPPER is an empty folder that becomes the tmpfs of the upper layers. Call
# inside a private mount namespace, after mount --make-rprivate /.
e2e_package_overlays() { # UPPER
    local upper=$1 dir layer
    mount -t tmpfs -o mode=0700 tmpfs "$upper"
    for dir in /etc /usr /opt /var/lib /var/cache /root; do
        [ -d "$dir" ] || continue
        layer=$upper/$(echo "$dir" | tr / _)
        mkdir -p "$layer/up" "$layer/work"
        mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layer/up,workdir=$layer/work" "$dir"
    done
}

# Lays the package overlays (e2e_package_overlays) for a test of the real package tools, below
# WORK: the machine's own /var/lib stays readable at WORK/machine for e2e_machine_unchanged, its
# state before goes to WORK/machine.before, the node's essential packages to WORK/essential, and
# rpm gets an empty database of its own (root's .rpmmacros, in the overlay of /root, points rpm
# and the checker at WORK/rpmdb; the program gives its tools root's own HOME). Call inside a
# private mount namespace, after mount --make-rprivate /.
e2e_package_node() { # WORK
    mkdir -p "$1/machine" "$1/machine-root" "$1/overlays" "$1/rpmdb"
    mount --bind -o ro /var/lib "$1/machine"
    mount --bind -o ro /root "$1/machine-root"
    e2e_machine_state "$1" >"$1/machine.before"
    e2e_package_overlays "$1/overlays"
    e2e_essential_packages >"$1/essential"
    export HOME=/root
    printf '%%_dbpath %s\n' "$1/rpmdb" >/root/.rpmmacros
    if command -v rpm >/dev/null; then rpm --initdb; fi
}
e2e_machine_state() { # WORK
    md5sum "$1/machine/dpkg/status"
    find "$1/machine/rpm" "$1/machine-root/.rpmdb" "$1/machine-root/.rpmmacros" -type f \
        -exec md5sum {} + 2>/dev/null | sort || true
}
# Fails unless the machine's own package databases are as e2e_package_node found them.
e2e_machine_unchanged() { # WORK
    e2e_machine_state "$1" >"$1/machine.after"
    cmp -s "$1/machine.before" "$1/machine.after" || fail "the machine's package database changed"
}

# The installed packages marked essential, one a line, sorted.
e2e_essential_packages() {
    dpkg-query -W -f='${Package}\t${Essential}\t${db:Status-Status}\n' |
        awk -F'\t' '$2 == "yes" && $3 == "installed" { print $1 }' | sort
}

# Fails (naming WHAT) unless dpkg --audit finds nothing half-done and every package of the list
# ESSENTIAL (see e2e_essential_packages) is still installed.
e2e_node_sound() { # WHAT ESSENTIAL
    local audit missing
    audit=$(dpkg --audit 2>&1) || true
    [ -z "$audit" ] || fail "$1: dpkg --audit: $audit"
    missing=$(comm -23 "$2" <(e2e_essential_packages))
    [ -z "$missing" ] || fail "$1: essential packages no longer installed: $missing"
}

# Takes dpkg's front-end lock, as apt-get or another front end would, for SECONDS in a process of
# its own (lock_holder), and returns once it is held.
e2e_hold_dpkg_lock() { # SECONDS
    local held
    held=$(mktemp)
    python3 -c 'import fcntl, sys, time
lock = open("/var/lib/dpkg/lock-frontend", "a")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").write("held")
time.sleep(float(sys.argv[1]))' "$1" "$held" &
    lock_holder=$!
    e2e_until 10 test -s "$held" || fail "the dpkg lock was not taken"
    rm -f "$held"
}

# The run log, where e2e_private_folders lets the program write it.
e2e_run_log=/var/log/orvida/gatesetup.log

# The number of lines in the run log.
e2e_log_length() {
    if [ -e "$e2e_run_log" ]; then wc -l <"$e2e_run_log"; else echo 0; fi
}

# The run log's lines after line AFTER, without their stamps.
e2e_log_after() { # AFTER
    [ -e "$e2e_run_log" ] || return 0
    tail -n +"$(($1 + 1))" "$e2e_run_log" | sed -E 's/^[^ ]+ \[[0-9]+\] //'
}

# Whether a line of the run log after line AFTER matches the extended regular expression ERE. No
# grep -q: under pipefail, a grep that stops early can kill the writer before it with SIGPIPE.
e2e_log_matches() { # AFTER ERE
    e2e_log_after "$1" | grep -E -- "$2" >/dev/null
}

# The lines of the run log's entry HEAD after line AFTER (the last such entry), without their
# indent: such as the reason of "not installed: FILE".
e2e_log_entry() { # AFTER HEAD
    e2e_log_after "$1" | H=$2 awk '
        $0 == ENVIRON["H"] { body = ""; on = 1; next }
        on && /^  / { body = body substr($0, 3) "\n"; next }
        { on = 0 }
        END { printf "%s", body }'
}

# Starts the program PROGRAM in package mode on OFFER (start_wizard, its output added to LOG), in
# the environment with the settings NAME=VALUE if given, and notes in e2e_from the length of the
# run log before it.
e2e_pkg_start() { # LOG PROGRAM OFFER [NAME=VALUE...]
    e2e_from=$(e2e_log_length)
    start_wizard "$1" env "${@:4}" "$2" -pkg x "$3"
}

# Waits until the installation page of the run that e2e_pkg_start began has checked its rows, and
# so takes "Установить".
e2e_pkg_checked() {
    e2e_until 60 e2e_log_matches "$e2e_from" '^check:$' || fail "the rows were not checked within 60 s"
    sleep 0.3
}

# Waits up to 120 s until the run that e2e_pkg_start began has ended; its summary line
# ("Установлено N, оставлено M, не выполнено K") goes to summary.
e2e_pkg_ended() {
    e2e_until 120 e2e_log_matches "$e2e_from" '^Установлено ' || fail "the run did not end within 120 s"
    summary=$(e2e_log_after "$e2e_from" | grep -E '^Установлено ' | tail -n 1)
}

# Answers the box titled TITLE (waiting up to 30 s for it) by pressing KEY, and again while it
# stays: xdotool sends a Cyrillic key through a key code it maps for a moment only, and a program
# busy at that moment sees no key at all.
e2e_answer() { # TITLE KEY
    local attempt
    e2e_focus "^$1\$"
    for attempt in 1 2 3; do
        key "$2"
        e2e_until 3 e2e_no_window "^$1\$" && return 0
        [ "$attempt" -eq 3 ] || xdotool windowfocus --sync "$focused" 2>/dev/null || true
    done
    fail "the box '$1' did not take $2"
}
e2e_no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# Answers the first box to come (within 30 s) whose title is the PACKAGE of one of the pairs
# PACKAGE=KEY, by pressing its KEY; the pair answered goes to answered.
e2e_pkg_answer() { # PACKAGE=KEY...
    local pair
    for _ in $(seq 300); do
        for pair in "$@"; do
            xdotool search --onlyvisible --name "^${pair%%=*}\$" >/dev/null 2>&1 || continue
            e2e_answer "${pair%%=*}" "${pair#*=}"
            answered=$pair
            return 0
        done
        sleep 0.1
    done
    fail "none of the boxes came: $*"
}

# Presses "Установить" once the rows are checked, answers the boxes as told (PACKAGE=KEY pairs of
# e2e_pkg_answer, in whatever order the boxes come), waits for the run's end and leaves by
# "Выход". The peak memory before leaving goes to memory (KiB), the exit status to status, the
# summary to summary.
e2e_pkg_install() { # [PACKAGE=KEY...]
    local pending=("$@") left pair
    e2e_pkg_checked
    key Return # Установить
    while [ "${#pending[@]}" -gt 0 ]; do
        e2e_pkg_answer "${pending[@]}"
        left=()
        for pair in "${pending[@]}"; do [ "$pair" = "$answered" ] || left+=("$pair"); done
        pending=("${left[@]}")
    done
    e2e_pkg_ended
    sleep 0.5
    memory=$(awk '/^VmHWM:/ { print $2 }' "/proc/$wizard_pid/status")
    key Return # Выход
    wizard_status
}

# Fails, naming WHAT, unless the run ended with STATUS and the summary SUMMARY.
e2e_pkg_expect() { # WHAT STATUS SUMMARY
    [ "$status" = "$2" ] || fail "$1: ended with status $status, expected $2"
    [ "$summary" = "$3" ] || fail "$1: the summary reads '$summary', expected '$3'"
}

# Says NAME: MESSAGE on standard error, keeps what the screen showed as $work/failure.png when
# there is a display and a tool to take it, and ends with a failure.
e2e_fail() { # NAME MESSAGE...
    local name=$1
    shift
    echo "$name: $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "${work:-}" ] && command -v import >/dev/null; then
        import -window root "$work/failure.png" 2>/dev/null || true
    fi
    exit 1
}

# For the package scripts: runs SCRIPT again with ARGS in a private mount namespace, with a new
# work folder holding a copy of BINARY, once root and the tools are there, and ends this shell
# (see e2e_run_inside). Inside the namespace (E2E_WORK set) it returns at once.
e2e_enter_package_namespace() { # NAME BINARY SCRIPT ARGS...
    local name=$1 binary=$2 tool
    shift 2
    [ -z "${E2E_WORK:-}" ] || return 0
    [ "$(id -u)" -eq 0 ] || fail "needs root (mount namespace, package tools)"
    for tool in unshare Xvfb xdotool apt-get dpkg dpkg-deb rpm rpmbuild python3; do
        command -v "$tool" >/dev/null || fail "$tool is missing"
    done
    # Outside /tmp, which the namespace hides under a tmpfs of its own: the program.
    work=$(mktemp -d "/var/tmp/gatesetup-$name.XXXXXX")
    e2e_copy_program "$binary" "$work"
    e2e_run_inside "$name" "$work" "--mount" "$@"
}

# Inside that namespace: sets work and binary (the program where its checkers may run), keeps the
# run log as evidence when the script fails, and lays the private folders and the throwaway
# overlays of the node.
e2e_package_namespace() {
    work=$E2E_WORK
    e2e_kill_on_exit e2e_keep_log
    e2e_private_folders
    binary=$(e2e_trusted_program "$work")
    e2e_package_node "$work"
}
e2e_keep_log() { cp -a /var/log/orvida "$work/" 2>/dev/null; }

#!/usr/bin/env bash
# The real gatesetup against hostile files and hard stops: whatever stands at the place of a file
# it reads, it shows a box or ends with the documented status, never hangs or aborts; a keystroke
# flushes the settings file, renames it into place and then flushes its folder, in that order, and
# a folder that cannot be flushed is a failed write; killed while typing, it leaves the settings
# file whole, one of the typed states, and the next start removes what the killed run left.
# Runs under Xvfb in a private mount namespace where /etc/orvida, /tmp and /run/gatesetup are
# throwaway tmpfs (the real /etc under an overlay).
#
# Usage: e2e_files.sh <gatesetup binary> <tests/gatesetup folder>
# Needs root, Xvfb, xdotool, xdpyinfo, strace, unshare. Keeps its folder on failure.
set -euo pipefail

bin=$(readlink -f "$1")
src=$(readlink -f "$2")
defaults=$(readlink -f "$src/../../gatesetup/defaults")

fail() {
    echo "e2e_files: FAILED: $*" >&2
    # What the screen showed, as evidence, where there is a screen and a tool to take it.
    if [ -n "${DISPLAY:-}" ] && [ -n "${work:-}" ] && command -v import >/dev/null; then
        import -window root "$work/failure.png" 2>/dev/null || true
    fi
    exit 1
}

. "$src/e2e_common.sh"

if [ -z "${E2E_WORK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || fail "must run as root (private mount namespace, root check)"
    for tool in Xvfb xdotool xdpyinfo strace unshare truncate; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test)"
    done
    [ -x "$bin" ] || fail "no program at $bin"
    # Outside /tmp, which the namespace hides under a tmpfs of its own.
    work=$(mktemp -d /var/tmp/e2e_files.XXXXXX)
    e2e_copy_program "$bin" "$work"
    cp -r "$defaults" "$work/defaults"
    e2e_run_inside e2e_files "$work" "--mount --net" "$0" "$@"
fi

# ---- inside the private namespace ----
work=$E2E_WORK
bin=$work/bin/gatesetup
defaults=$work/defaults
gate=/etc/orvida/gate
runlog=/var/log/orvida/gatesetup.log # where the program says why a file failed
e2e_kill_on_exit

e2e_private_folders
e2e_private_settings "$work"

e2e_start_xvfb 1024x768x24 "$work/xvfb.log"
xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"

fresh_settings() {
    rm -rf "${gate:?}"/* "$gate"/.[!.]* 2>/dev/null || true
    install -m 0644 "$defaults/ether.xml" "$defaults/ntp.xml" "$gate/"
}

# Waits up to $2 seconds (default 20) until exactly $1 windows titled "Инсталляция" are shown.
windows() { e2e_windows "$1" '^Инсталляция$' "${2:-20}"; }

# Focuses the newest window titled $1 (waiting up to 30 s for it) and presses the keys $2...
press_in() {
    e2e_focus "$1"
    shift
    xdotool key "$@"
}

# Waits up to 20 s until a window titled "Инсталляция" other than $1 is shown, alone.
another_window() {
    e2e_until 20 only_other_window "$1" || fail "no window but $1 appeared"
}
only_other_window() {
    local shown
    shown=$(xdotool search --onlyvisible --name '^Инсталляция$' 2>/dev/null || true)
    [ -n "$shown" ] && [ "$(wc -l <<<"$shown")" -eq 1 ] && [ "$shown" != "$1" ]
}

# From the wizard's first page to the bond0 address field, its text selected; $1 seconds for the
# page to come (longer under strace).
to_bond0_address() {
    windows 1
    press_in '^Инсталляция$' Return # Next: bond0
    sleep "$1"
    xdotool key alt+i ctrl+a # "&IP-адрес:"
}

# The operator leaves the configuration wizard with Escape.
leave() {
    press_in '^Инсталляция$' Escape
    e2e_wait "$1" 20
    case "$e2e_status" in 0 | 6) ;; *) fail "$2: leaving ended with $e2e_status" ;; esac
}

# --- What stands at the place of ntp.xml is not a regular file: the box, then the wizard.
for kind in fifo device; do
    fresh_settings
    rm "$gate/ntp.xml"
    if [ "$kind" = fifo ]; then mkfifo -m 0644 "$gate/ntp.xml"; else ln -s /dev/zero "$gate/ntp.xml"; fi
    rm -f "$runlog"
    "$bin" config >"$work/$kind.log" 2>&1 &
    pid=$!
    windows 1 10 # the box, before the wizard
    box=$(xdotool search --onlyvisible --name '^Инсталляция$')
    press_in '^Инсталляция$' Return
    another_window "$box"
    kill -0 $pid 2>/dev/null || fail "$kind: the program ended after the box"
    grep -q "settings file $gate/ntp.xml" "$runlog" || fail "$kind: the reason was not logged"
    leave $pid "$kind"
done

# --- A settings folder that others may write: each file is refused with a box that says why,
# and nothing is written, whatever is typed.
fresh_settings
chmod 0775 "$gate"
rm -f "$runlog"
"$bin" config >"$work/open-folder.log" 2>&1 &
pid=$!
for _ in ether ntp; do
    windows 1 10 # a box, before the wizard
    box=$(xdotool search --onlyvisible --name '^Инсталляция$')
    press_in '^Инсталляция$' Return
    e2e_until 20 only_other_window "$box" || fail "open folder: the box stayed"
done
for file in ether ntp; do
    grep -q "settings file $gate/$file.xml not read: Папка $gate доступна для записи другим пользователям" \
        "$runlog" || fail "open folder: the refusal of $file.xml was not logged"
done
to_bond0_address 0.5
xdotool type --delay 30 10.1.1.1
sleep 1
cmp -s "$gate/ether.xml" "$defaults/ether.xml" || fail "open folder: ether.xml was written"
leave $pid "open folder"
chmod 0755 "$gate"

# --- ether.xml swapped for a link while the program runs (by whoever could): the next keystroke
# is refused with a box and never written through the link.
fresh_settings
printf 'ssh-ed25519 AAAA root@node\n' >/etc/orvida/secret
chmod 0600 /etc/orvida/secret
rm -f "$runlog"
"$bin" config >"$work/swapped-link.log" 2>&1 &
pid=$!
to_bond0_address 1
xdotool type 9
e2e_until 20 grep -q '<ADDRESS>address 9</ADDRESS>' "$gate/ether.xml" || fail "the keystroke was not written"
ln -s /etc/orvida/secret "$gate/ether.link"
mv -T "$gate/ether.link" "$gate/ether.xml"
xdotool type 8
windows 2 # the box of the refused write, over the wizard
press_in '^Инсталляция$' Return
windows 1
[ "$(cat /etc/orvida/secret)" = "ssh-ed25519 AAAA root@node" ] || fail "the link's target was written"
[ -L "$gate/ether.xml" ] || fail "the link was replaced"
grep -q "settings file $gate/ether.xml not written: a symbolic link stands in its place" "$runlog" ||
    fail "the refused link was not logged"
leave $pid "swapped link"
rm /etc/orvida/secret

# --- A 1 GB offer without a line end (sparse, so it costs no disk): the box says why at once,
# and the program ends with 2, the status of an offer that could not be read.
truncate -s 1G "$work/offer"
"$bin" -pkg x "$work/offer" >"$work/offer.log" 2>&1 &
pid=$!
windows 2 10 # the wizard and, over it, the box
press_in '^Инсталляция$' Return
windows 1
press_in '^Инсталляция$' Escape
e2e_wait $pid 20
[ "$e2e_status" -eq 2 ] || fail "1 GB offer: ended with $e2e_status, not 2"

# --- Garbage in the lock file keeps nobody out; a live holder still does, with status 3.
fresh_settings
printf '\377\376garbage\n-1\nother-node\n' >/run/gatesetup/instance.lock
"$bin" config >"$work/garbage-lock.log" 2>&1 &
first=$!
windows 1
"$bin" config >"$work/second.log" 2>&1 &
second=$!
press_in '^Запуск$' Return
e2e_wait $second 20
[ "$e2e_status" -eq 3 ] || fail "second start: ended with $e2e_status, not 3"
leave $first "garbage lock"

# --- One keystroke: the file flushed, renamed into place, then its folder flushed.
fresh_settings
strace -f -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$work/strace.log" \
    "$bin" config >"$work/strace-run.log" 2>&1 &
pid=$!
to_bond0_address 1
sleep 0.5
mark=$(wc -l <"$work/strace.log")
xdotool type 9
e2e_until 20 grep -q '<ADDRESS>address 9</ADDRESS>' "$gate/ether.xml" || fail "the keystroke was not written"
sleep 0.3
tail -n +"$((mark + 1))" "$work/strace.log" | grep -v 'resumed>' |
    sed -n 's/^[0-9]* *//p' >"$work/keystroke.calls"
order=$(awk -v gate="$gate" '
    $0 ~ "^fsync\\([0-9]+<" gate "/\\.ether\\.xml\\.gatesetup-tmp\\.[A-Za-z0-9]+>\\) += 0" { print "file-sync"; next }
    $0 ~ "^rename(at2?)?\\(.*\\.ether\\.xml\\.gatesetup-tmp\\.[A-Za-z0-9]+\".*\"(" gate "/)?ether\\.xml\"" { print "rename"; next }
    $0 ~ "^fsync\\([0-9]+<" gate ">\\) += 0" { print "folder-sync"; next }
    { print "other: " $0 }' "$work/keystroke.calls" | paste -sd ' ')
[ "$order" = "file-sync rename folder-sync" ] ||
    fail "one keystroke made: $order (see keystroke.calls)"
leave $pid "strace"

# --- A folder that cannot be flushed: the write failed, a box says so, and the finish does not
# hand anything on.
fresh_settings
rm -f /tmp/orvida/services "$runlog"
strace -f -P "$gate" -e trace=fsync -e inject=fsync:error=EIO -o "$work/inject.log" \
    "$bin" config >"$work/inject-run.log" 2>&1 &
pid=$!
to_bond0_address 1
xdotool type 7
e2e_until 20 grep -q "settings file $gate/ether.xml.*Input/output error" "$runlog" ||
    fail "the failed flush was not logged"
grep -q 'INJECTED' "$work/inject.log" || fail "no folder flush was failed"
windows 2 # the box of the failed write, over the wizard
press_in '^Инсталляция$' Return
windows 1
for _ in 1 2 3 4; do
    press_in '^Инсталляция$' Return # Next, Next, Next, Finish
    sleep 0.4
done
windows 2 # the finish tried again and failed again
press_in '^Инсталляция$' Return
windows 1
kill -0 $pid 2>/dev/null || fail "the finish ended the program although ether.xml is not safe"
[ ! -e /tmp/orvida/services ] || fail "the finish handed services on after a failed write"
# The program itself, by its id: strace keeps running while its program does.
kill "$(pgrep -P $pid)"
wait $pid 2>/dev/null || true

# --- Killed while typing, many times over: ether.xml is always whole and one of the typed
# states; the next start removes what the killed run left, and only that.
fresh_settings
touch "$gate/.ether.xml.swp" "$gate/ether.xml.Ab12Cd" # not ours
typed=10.20.30.40
states=$work/states
mkdir -p "$states"
for length in $(seq 0 ${#typed}); do
    address=${typed:0:$length}
    [ "$length" -eq 0 ] && address=192.168.1.1
    sed "s|<ADDRESS>address 192.168.1.1<|<ADDRESS>address $address<|" "$defaults/ether.xml" \
        >"$states/$length.xml"
done
leftovers_seen=0
for round in $(seq 1 15); do
    "$bin" config >>"$work/kill.log" 2>&1 &
    pid=$!
    windows 1
    leftover=$(find "$gate" -maxdepth 1 -name '.*.gatesetup-tmp.*' | head -n 1)
    [ -z "$leftover" ] || fail "round $round: the start left $leftover"
    to_bond0_address 0.3
    xdotool type --delay 15 "$typed" &
    typer=$!
    sleep "0.$((RANDOM % 25))"
    kill -KILL $pid
    wait $pid 2>/dev/null || true
    wait $typer 2>/dev/null || true
    whole=no
    for state in "$states"/*.xml; do
        cmp -s "$gate/ether.xml" "$state" && whole=yes && break
    done
    [ "$whole" = yes ] || { cp "$gate/ether.xml" "$work/broken.xml"; fail "round $round: ether.xml is none of the typed states (broken.xml)"; }
    [ -n "$(find "$gate" -maxdepth 1 -name '.ether.xml.gatesetup-tmp.*')" ] &&
        leftovers_seen=$((leftovers_seen + 1))
    # What a kill between writing aside and renaming leaves, for the next start to remove.
    suffix=$(printf 'K%02dled' "$round") # six characters, as the program's own
    printf '<half' >"$gate/.ether.xml.gatesetup-tmp.$suffix"
    printf '<half' >"$gate/.ntp.xml.gatesetup-tmp.$suffix"
done
"$bin" config >>"$work/kill.log" 2>&1 &
pid=$!
windows 1
left=$(find "$gate" -maxdepth 1 -name '.*.gatesetup-tmp.*' | paste -sd ' ')
[ -z "$left" ] || fail "the start after the kills left: $left"
[ -e "$gate/.ether.xml.swp" ] && [ -e "$gate/ether.xml.Ab12Cd" ] ||
    fail "the start removed files that are not its own"
leave $pid "after the kills"
echo "e2e_files: 15 kills while typing; $leftovers_seen left a temporary file behind"

#!/usr/bin/env bash
# gatesetup in configuration mode, as an operator uses it: the real binary under Xvfb, typed into
# with xdotool, in a private mount namespace where /etc/orvida and /tmp are throwaway tmpfs
# (the real /etc is under an overlay, so nothing of the machine's own files changes).
#
# Usage: e2e_config.sh <gatesetup binary> <tests/gatesetup/config folder>
# Needs root (for the namespace and for the run as root), Xvfb, xdotool, xdpyinfo, xprop,
# setpriv.
# On failure it says what went wrong and keeps its folder with the evidence.
set -euo pipefail

bin=$(readlink -f "$1")
src=$(readlink -f "$2")
defaults=$(readlink -f "$src/../../../gatesetup/defaults")
expected=$src/fixtures/e2e_config

fail() {
    echo "e2e_config: FAILED: $*" >&2
    exit 1
}

. "$src/../e2e_common.sh"

if [ -z "${E2E_WORK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || fail "must run as root (private mount namespace, root check)"
    for tool in Xvfb xdotool xdpyinfo xprop setpriv unshare; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test)"
    done
    [ -x "$bin" ] || fail "no program at $bin"

    # Without any argument: status 2, a one-line usage on stderr, no window system needed.
    status=0
    env -u DISPLAY "$bin" >/dev/null 2>"${TMPDIR:-/var/tmp}/e2e_config.usage.$$" || status=$?
    usage_lines=$(wc -l <"${TMPDIR:-/var/tmp}/e2e_config.usage.$$")
    rm -f "${TMPDIR:-/var/tmp}/e2e_config.usage.$$"
    [ "$status" -eq 2 ] || fail "without an argument the status is $status, not 2"
    [ "$usage_lines" -eq 1 ] || fail "without an argument stderr has $usage_lines lines, not 1"

    # Without a usable display: status 5 and one line that says so, not Qt's abort.
    for display in "" ":99"; do
        status=0
        errors=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$bin" config \
                 2>&1 >/dev/null) || status=$?
        [ "$status" -eq 5 ] || fail "with DISPLAY='$display' the status is $status, not 5: $errors"
        [ "$(wc -l <<<"$errors")" -eq 1 ] && grep -q 'дисплею' <<<"$errors" ||
            fail "with DISPLAY='$display' stderr is not the one line: $errors"
    done

    # Outside /tmp: the namespace puts a private tmpfs over /tmp, which hides a checkout there;
    # so everything the run needs of the checkout and the build is copied here first.
    work=$(mktemp -d /var/tmp/e2e_config.XXXXXX)
    e2e_copy_program "$bin" "$work"
    cp -r "$defaults" "$work/defaults"
    cp -r "$expected" "$work/expected"
    e2e_run_inside e2e_config "$work" "--mount --net" "$0" "$@"
fi

# ---- inside the private namespace ----
work=$E2E_WORK
defaults=$work/defaults
expected=$work/expected
keep_evidence() {
    mkdir -p "$work/etc-orvida-gate" "$work/tmp-orvida"
    cp -a /etc/orvida/gate/. "$work/etc-orvida-gate/" 2>/dev/null || true
    cp -a /tmp/orvida/. "$work/tmp-orvida/" 2>/dev/null || true
    cp -a /tmp/*.log "$work/" 2>/dev/null || true
    cp -a /var/log/orvida "$work/run-log" 2>/dev/null || true
}
e2e_kill_on_exit keep_evidence

e2e_private_folders
e2e_private_settings "$work"
install -m 0644 "$defaults/ether.xml" "$defaults/ntp.xml" /etc/orvida/gate/
# A copy the user nobody can run whatever the folders above the build allow.
install -D -m 0755 "$work/bin/gatesetup" /tmp/bin/gatesetup

e2e_start_xvfb 1024x768x24 /tmp/xvfb.log
xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY (see xvfb.log)"

# Waits up to 20 s for file $1 to hold exactly the bytes of file $2.
same_file() {
    e2e_until 20 cmp -s "$1" "$2" && return 0
    diff -u "$2" "$1" >&2 || true
    fail "$1 differs from $2"
}

# Waits up to 20 s until exactly $1 windows titled "Инсталляция" are shown: the wizard, and
# with 2 an error box or the finish question, of the same title.
windows() { e2e_windows "$1" '^Инсталляция$'; }

printf 1 >/tmp/expected.gate1
printf 2 >/tmp/expected.gate2
printf 'ntp\nnetwork\n' >/tmp/expected.services

# --- A user other than root: the box, and status 4 once it is closed; nothing handed over.
# Its Qt runtime folder in this namespace's /tmp, not in a TMPDIR outside it.
TMPDIR=/tmp XDG_RUNTIME_DIR= setpriv --reuid nobody --regid nogroup --clear-groups \
    /tmp/bin/gatesetup config >/tmp/nonroot.log 2>&1 &
pid=$!
e2e_focus '^Запуск$'
xdotool key Return
e2e_wait $pid 20
[ "$e2e_status" -eq 4 ] || fail "the run as nobody ended with $e2e_status, not 4"
[ -z "$(ls -A /tmp/orvida)" ] || fail "the run as nobody handed something over"

# --- Root: gate file, bond0 address, time server, finish. The settings files keep their mode
# and group, a read-only file's too.
chmod 0440 /etc/orvida/gate/ether.xml
chown root:nogroup /etc/orvida/gate/ntp.xml
# A services file of an earlier run: only a finish may hand one on, so it goes at the start.
printf 'ntp\n' >/tmp/orvida/services
start_wizard /tmp/root.log /tmp/bin/gatesetup config
same_file /tmp/orvida/gate /tmp/expected.gate1
[ ! -e /tmp/orvida/services ] || fail "the services file of an earlier run is still there"
# A fixed size: the window manager is told the same minimum and maximum.
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
min=$(sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
max=$(sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the window can be resized: $hints"

# xdotool sends a Cyrillic key through a key code it maps for a moment only; a busy program
# that looks the code up after that moment sees no key at all, so the key is pressed again.
for _ in 1 2 3; do
    xdotool key alt+Cyrillic_el # "Ш&люз 2"
    e2e_until 3 cmp -s /tmp/orvida/gate /tmp/expected.gate2 && break
done
same_file /tmp/orvida/gate /tmp/expected.gate2

xdotool key Return # Next: bond0
sleep 0.3
xdotool key alt+i ctrl+a # "&IP-адрес:"
xdotool type --delay 30 10.20.30.40
xdotool key Return # Next: bond1
sleep 0.3
xdotool key Return # Next: time sync
sleep 0.3
xdotool key alt+i ctrl+a # "&IP-адрес сервера:"
xdotool type --delay 30 ntp1.example.org
same_file /etc/orvida/gate/ether.xml "$expected/ether.expected.xml"
same_file /etc/orvida/gate/ntp.xml "$expected/ntp.expected.xml"
kept=$(stat -c '%a %U:%G' /etc/orvida/gate/ether.xml /etc/orvida/gate/ntp.xml | paste -sd ' ')
[ "$kept" = "440 root:root 644 root:nogroup" ] || fail "mode, owner or group changed: $kept"

xdotool key Return # Next: finish page
sleep 0.3
# The bond0 gateway 192.168.1.254 is outside 10.20.30.0/24: the finish asks, "Нет" by default,
# and "Нет" leads back to bond0 with nothing handed on.
xdotool key Return # Finish
windows 2
xdotool key Return # "Нет"
windows 1
sleep 0.5
kill -0 $wizard_pid 2>/dev/null || fail "\"Нет\" ended the program"
[ ! -e /tmp/orvida/services ] || fail "\"Нет\" handed the services on"
xdotool windowfocus --sync "$window"
for _ in 1 2 3; do # Next: bond1, time sync, finish page
    xdotool key Return
    sleep 0.3
done
xdotool key Return # Finish
windows 2
xdotool key Tab space # "Да"
wizard_status 20
[ "$status" -eq 0 ] || fail "the finish ended with $status, not 0"
same_file /tmp/orvida/services /tmp/expected.services
same_file /tmp/orvida/gate /tmp/expected.gate2
# What was typed, whatever the question found.
same_file /etc/orvida/gate/ether.xml "$expected/ether.expected.xml"

# --- Again, gateway 2 handed over and the settings as delivered: the page starts on gateway 2 and
# the file stays "2"; the finish asks nothing and ends at once.
install -m 0644 "$defaults/ether.xml" "$defaults/ntp.xml" /etc/orvida/gate/
rm /tmp/orvida/services
start_wizard /tmp/defaults.log /tmp/bin/gatesetup config
sleep 0.5
same_file /tmp/orvida/gate /tmp/expected.gate2
for _ in 1 2 3 4; do # Next: bond0, bond1, time sync, finish page
    xdotool key Return
    sleep 0.3
done
xdotool key Return # Finish
wizard_status 20
[ "$status" -eq 0 ] || fail "the finish with the delivered settings ended with $status, not 0"
same_file /tmp/orvida/services /tmp/expected.services
same_file /tmp/orvida/gate /tmp/expected.gate2

# --- Leaving without finishing, by "Отмена" and by Escape: status 6, what was typed stays, and
# no services file, not even one of an earlier run.
for way in cancel escape; do
    printf 'ntp\n' >/tmp/orvida/services
        start_wizard /tmp/leave.$way.log /tmp/bin/gatesetup config
    xdotool key Return # Next: bond0
    sleep 0.3
    xdotool key alt+i ctrl+a # "&IP-адрес:"
    xdotool type --delay 30 10.9.8.7
    e2e_until 10 grep -q '<ADDRESS>address 10.9.8.7</ADDRESS>' /etc/orvida/gate/ether.xml ||
        fail "what was typed before leaving by $way was not written"
    if [ $way = cancel ]; then
        e2e_click_cancel "$window"
    else
        xdotool key Escape
    fi
    wizard_status 20
    [ "$status" -eq 6 ] || fail "leaving by $way ended with $status, not 6"
    grep -q '<ADDRESS>address 10.9.8.7</ADDRESS>' /etc/orvida/gate/ether.xml ||
        fail "leaving by $way lost what was typed"
    [ ! -e /tmp/orvida/services ] || fail "leaving by $way left a services file"
    install -m 0644 "$defaults/ether.xml" /etc/orvida/gate/
done

# --- A full file system under the settings: the first failed write shows one box and the
# keystrokes after it none; the finish names the file and stays open, handing nothing on, until
# there is room again, and then writes what the field shows.
mount -t tmpfs -o size=64k,mode=0755 tmpfs /etc/orvida/gate
install -m 0644 "$defaults/ether.xml" "$defaults/ntp.xml" /etc/orvida/gate/
dd if=/dev/zero of=/etc/orvida/gate/filler bs=4k 2>/dev/null || true # until it is full
sed 's|address 192\.168\.1\.1<|address 192.168.1.10<|' "$defaults/ether.xml" \
    >/tmp/expected.full.ether
rm -f /tmp/orvida/services /var/log/orvida/gatesetup.log
start_wizard /tmp/full.log /tmp/bin/gatesetup config
xdotool key Return # Next: bond0
sleep 0.3
xdotool key alt+i ctrl+a # "&IP-адрес:"
xdotool type 1
windows 2
xdotool key Return # closes the box
windows 1
xdotool windowfocus --sync "$window"
xdotool type --delay 30 92.168.1.10 # a whole address in its subnet: the finish asks nothing
sleep 1
windows 1
cmp -s /etc/orvida/gate/ether.xml "$defaults/ether.xml" || fail "the full disk took a write"
xdotool key Return # Next: bond1
sleep 0.3
xdotool key Return # Next: time sync
sleep 0.3
xdotool key Return # Next: finish page
sleep 0.3
xdotool key Return # Finish
windows 2
xdotool key Return # closes the box
windows 1
kill -0 $wizard_pid 2>/dev/null || fail "the finish ended the program although ether.xml is stale"
[ ! -e /tmp/orvida/services ] || fail "the finish handed services on although ether.xml is stale"
# The reasons go to the run log.
[ "$(grep -c 'settings file /etc/orvida/gate/ether.xml' /var/log/orvida/gatesetup.log)" -ge 2 ] ||
    fail "the failed writes were not logged"
rm /etc/orvida/gate/filler
xdotool windowfocus --sync "$window"
xdotool key Return # Finish
wizard_status 20
[ "$status" -eq 0 ] || fail "the finish with room again ended with $status, not 0"
same_file /etc/orvida/gate/ether.xml /tmp/expected.full.ether
same_file /tmp/orvida/services /tmp/expected.services

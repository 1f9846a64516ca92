#!/usr/bin/env bash
# What configuration mode hands on, judged by the node's own network tools: the real binary under
# Xvfb at 1024x768, typed into with xdotool, in a private mount and network namespace; the
# interfaces file rendered from the ether.xml it wrote is read by ifupdown's own parser (ifquery)
# and brought up by ifupdown's ifup on two stand-in links named bond0 and bond1. ifupdown is
# unpacked from its Debian package into this test's folder, never installed.
#
# Usage: e2e_ifupdown.sh <gatesetup binary> <tests/gatesetup/config folder>
# Needs root, Xvfb, xdotool, x11-utils, iproute2, python3, apt-get (to fetch ifupdown's package).
set -euo pipefail

bin=$(readlink -f "$1")
src=$(readlink -f "$2")
defaults=$(readlink -f "$src/../../../gatesetup/defaults")

fail() { e2e_fail e2e_ifupdown "$@"; }

. "$src/../e2e_common.sh"

if [ -z "${E2E_WORK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || fail "must run as root (private namespaces, root check)"
    for tool in Xvfb xdotool xdpyinfo unshare ip python3 apt-get dpkg-deb; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test)"
    done
    work=$(mktemp -d /var/tmp/e2e_ifupdown.XXXXXX)
    e2e_copy_program "$bin" "$work"
    cp -r "$defaults" "$work/defaults"
    # The package as the node's archive has it; the lists are fetched once if there are none.
    (cd "$work" && { apt-get download -qq ifupdown 2>/dev/null ||
        { apt-get update -qq && apt-get download -qq ifupdown; }; }) >/dev/null ||
        fail "ifupdown's package could not be fetched"
    dpkg-deb -x "$work"/ifupdown_*.deb "$work/ifupdown"
    e2e_run_inside e2e_ifupdown "$work" "--mount --net" "$0" "$@"
fi

# ---- inside the private namespaces ----
work=$E2E_WORK
ifquery=$work/ifupdown/sbin/ifquery
ifup=$work/ifupdown/sbin/ifup
ifdown=$work/ifupdown/sbin/ifdown
e2e_kill_on_exit keep_evidence
keep_evidence() {
    cp -a /etc/orvida/gate "$work/" 2>/dev/null || true
    cp -a /var/log/orvida "$work/run-log" 2>/dev/null || true
    cp -a /tmp/*.log "$work/" 2>/dev/null || true
}

e2e_private_folders
e2e_private_settings "$work"
install -D -m 0755 "$work/bin/gatesetup" /tmp/bin/gatesetup
e2e_start_xvfb 1024x768x24 /tmp/xvfb.log

# Stand-ins for the bonds, whose driver this machine may lack: ifupdown only needs links of
# these names.
ip link set lo up
for bond in bond0 bond1; do
    ip link add "$bond" type veth peer name "${bond}peer"
    ip link set "${bond}peer" up
done

# The interfaces file the node makes of ether.xml: each IFACE's NAME line, then the text of each
# of its other elements on a line of its own, as it stands.
render() { # ETHER.XML OUT
    python3 - "$1" >"$2" <<'EOF'
import sys
import xml.etree.ElementTree as tree

for iface in tree.parse(sys.argv[1]).getroot().iter("IFACE"):
    print(iface.findtext("NAME"))
    for child in iface:
        if child.tag != "NAME":
            print("    " + (child.text or ""))
EOF
}

# Judges the ether.xml written, naming WHAT: ifquery must read the rendered file, and ifup must
# bring bond0 and bond1 up (with "fails", ifup must refuse, as the check warned). Both links are
# taken down again after.
judge() { # WHAT [fails]
    local rendered=$work/interfaces.$1 state=$work/state.$1 status=0
    render /etc/orvida/gate/ether.xml "$rendered"
    "$ifquery" -i "$rendered" bond0 bond1 >"$work/ifquery.$1.log" 2>&1 ||
        fail "$1: ifupdown's parser refuses what was written: $(cat "$work/ifquery.$1.log")"
    mkdir -p "$state"
    "$ifup" --no-scripts -i "$rendered" --state-dir="$state" bond0 bond1 >"$work/ifup.$1.log" 2>&1 ||
        status=$?
    if [ "${2:-}" = fails ]; then
        [ "$status" -ne 0 ] || fail "$1: ifup brought up what the check warned of"
    else
        [ "$status" -eq 0 ] || fail "$1: ifup failed: $(cat "$work/ifup.$1.log")"
        ip -4 -o addr show dev bond0 | grep -q ' inet ' || fail "$1: bond0 has no address"
        ip -4 -o addr show dev bond1 | grep -q ' inet ' || fail "$1: bond1 has no address"
    fi
    "$ifdown" --no-scripts -i "$rendered" --state-dir="$state" bond0 bond1 >/dev/null 2>&1 || true
    ip addr flush dev bond0
    ip addr flush dev bond1
}

# Starts the program on the delivered settings, on the first page.
start_delivered() { # LOG
    install -m 0644 "$work/defaults/ether.xml" "$work/defaults/ntp.xml" /etc/orvida/gate/
    rm -f /tmp/orvida/services
    start_wizard "$1" /tmp/bin/gatesetup config
}

# Clears the focused field and types TEXT into it.
retype() { # TEXT
    xdotool key ctrl+a BackSpace
    [ -z "$1" ] || xdotool type --delay 30 "$1"
    sleep 0.3
}

# From the bond0 page: Next to bond1, the time sync and the finish page, and Finish.
finish_from_bond0() {
    for _ in 1 2 3; do key Return; done
    key Return # Finish
}

# --- As delivered: the finish asks nothing, and ifupdown brings both bonds up.
start_delivered /tmp/delivered.log
key Return # Next: bond0
finish_from_bond0
wizard_status 20
[ "$status" -eq 0 ] || fail "delivered: the finish ended with $status, not 0"
judge delivered
ip -4 route show default | grep -q . && fail "delivered: a default route stayed after ifdown"

# --- bond0's gateway emptied: its line goes, no bare "gateway" is left, and both still come up.
start_delivered /tmp/nogateway.log
key Return # Next: bond0
key alt+i Tab Tab # "&IP-адрес:", the mask, the gateway
retype ""
e2e_until 20 bash -c '! grep -q GATEWAY /etc/orvida/gate/ether.xml' ||
    fail "nogateway: the emptied gateway is still in the file"
finish_from_bond0
wizard_status 20
[ "$status" -eq 0 ] || fail "nogateway: the finish ended with $status, not 0"
grep -qi 'gateway' /etc/orvida/gate/ether.xml && fail "nogateway: a gateway line is left"
judge nogateway

# --- Forms ifupdown takes: an address with its prefix length and no mask from the file, and a
# mask typed as a prefix length. No question.
sed -e 's|address 192\.168\.1\.1<|address 192.168.1.1/24<|' -e '0,/<NETMASK>/{/<NETMASK>/d}' \
    "$work/defaults/ether.xml" >/etc/orvida/gate/ether.xml
install -m 0644 "$work/defaults/ntp.xml" /etc/orvida/gate/
rm -f /tmp/orvida/services
start_wizard /tmp/prefix.log /tmp/bin/gatesetup config
key Return Return # Next: bond0, bond1
key alt+i Tab # the mask of bond1
retype 24
e2e_until 20 grep -q '<NETMASK>netmask 24</NETMASK>' /etc/orvida/gate/ether.xml ||
    fail "prefix: the mask was not written as typed"
for _ in 1 2; do key Return; done # Next: time sync, finish page
key Return # Finish
wizard_status 20
[ "$status" -eq 0 ] || fail "prefix: the finish ended with $status, not 0"
judge prefix

# --- A gateway on bond1 as well: the finish asks first, and ifup indeed fails on the second
# default route when the operator finishes anyway.
start_delivered /tmp/twogateways.log
key Return Return # Next: bond0, bond1
key alt+i Tab Tab # the gateway of bond1
retype 192.168.2.254
for _ in 1 2; do key Return; done # Next: time sync, finish page
from=$(e2e_log_length)
key Return # Finish
e2e_windows 2 '^Инсталляция$'
e2e_log_matches "$from" 'два шлюза по умолчанию \(192\.168\.1\.254 и 192\.168\.2\.254\)' ||
    fail "twogateways: the finish question does not name both gateways"
key Tab space # "Да"
wizard_status 20
[ "$status" -eq 0 ] || fail "twogateways: the finish ended with $status, not 0"
judge twogateways fails

# --- A value of 300 characters from the file: the window and the finish question stay on the
# 1024x768 screen.
long=$(printf '1%.0s' $(seq 300))
sed "s|address 192\.168\.1\.1<|address $long<|" "$work/defaults/ether.xml" >/etc/orvida/gate/ether.xml
install -m 0644 "$work/defaults/ntp.xml" /etc/orvida/gate/
start_wizard /tmp/long.log /tmp/bin/gatesetup config
key Return # Next: bond0
on_screen() { # WHAT WINDOW
    eval "$(xdotool getwindowgeometry --shell "$2")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ] ||
        fail "long: $1 leaves the screen: ${WIDTH}x${HEIGHT} at $X,$Y"
}
on_screen "the wizard" "$window"
finish_from_bond0
e2e_windows 2 '^Инсталляция$'
on_screen "the finish question" "$(xdotool search --onlyvisible --name '^Инсталляция$' | tail -n 1)"
key Return # "Нет"
e2e_windows 1 '^Инсталляция$'
xdotool windowfocus --sync "$window"
key Escape
wizard_status 20

# --- A settings file refused: its box says why, in Russian; the finish says what was not saved,
# hands on only the other service and ends with status 9.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<ether>\n <IFACE><NAME>\xcf\xf0</NAME></IFACE>\n</ether>\n' \
    >/etc/orvida/gate/ether.xml # windows-1251 bytes on line 3
install -m 0644 "$work/defaults/ntp.xml" /etc/orvida/gate/
rm -f /tmp/orvida/services
from=$(e2e_log_length)
/tmp/bin/gatesetup config >/tmp/refused.log 2>&1 &
wizard_pid=$!
# The box comes as the file is read, before the wizard is shown.
e2e_until 30 e2e_log_matches "$from" '^box: ' || fail "refused: no box came"
box=$(e2e_log_after "$from")
grep -q 'Байты, недопустимые в кодировке UTF-8, строка 3' <<<"$box" ||
    fail "refused: the box does not name the reason: $box"
grep -q 'только для чтения, пока файл не исправлен' <<<"$box" ||
    fail "refused: the box does not say what comes next: $box"
e2e_focus '^Инсталляция$'
key Return # closes the box
e2e_until 30 e2e_log_matches "$from" '^answer: ' || fail "refused: the box did not close"
e2e_focus '^Инсталляция$'
for _ in 1 2 3 4; do key Return; done # Next: bond0, bond1, time sync, finish page
from=$(e2e_log_length)
key Return # Finish
e2e_windows 2 '^Инсталляция$'
e2e_log_matches "$from" 'не сохранены: файл /etc/orvida/gate/ether\.xml не принят' ||
    fail "refused: the finish does not say that the settings were not saved"
e2e_focus '^Инсталляция$'
key Return
wizard_status 20
[ "$status" -eq 9 ] || fail "refused: the finish ended with $status, not 9"
[ "$(cat /tmp/orvida/services 2>/dev/null)" = ntp ] ||
    fail "refused: services handed on: $(cat /tmp/orvida/services 2>/dev/null)"

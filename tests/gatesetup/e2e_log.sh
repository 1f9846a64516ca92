#!/usr/bin/env bash
# The run log as a field engineer reads it after commissioning: the real gatesetup under Xvfb,
# driven with xdotool, in a private mount namespace where /var/log, /etc/orvida and /tmp are
# throwaway, with the real apt-get and dpkg installing over throwaway overlays of this node
# (e2e_package_overlays; the machine's own database is checked unchanged at the end). Both modes write
# their events in order, with stamps that parse; a carriage return from a settings file or an
# offer's caption is written escaped; the shipped rotation rule, run in the middle of a run, loses
# none of its entries; a log folder that others could write, a link in its place and a full disk
# each give one box while the run goes on; --help and --version touch nothing.
#
# Usage: e2e_log.sh GATESETUP_BINARY SCRIPT_DIR   (as root; the temp folder is kept on failure)
set -euo pipefail

binary=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

fail() {
    echo "e2e_log: $*" >&2
    exit 1
}

. "$here/e2e_common.sh"

if [ -z "${E2E_WORK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || fail "needs root (mount namespace, package tools)"
    for tool in unshare Xvfb xdotool apt-get dpkg dpkg-deb logrotate; do
        command -v "$tool" >/dev/null || fail "$tool is missing"
    done
    # Outside /tmp, which the namespace hides under a tmpfs of its own: the program, the
    # delivered settings and the shipped rotation rule.
    work=$(mktemp -d /var/tmp/gatesetup-e2e-log.XXXXXX)
    e2e_copy_program "$binary" "$work"
    cp -r "$here/../../gatesetup/defaults" "$work/defaults"
    cp "$here/../../packaging/gatesetup.logrotate" "$work/gatesetup.logrotate"
    e2e_run_inside e2e_log "$work" "--mount" "$0" "$@"
fi

# ---- inside the private namespace ----
work=$E2E_WORK
binary=$work/bin/gatesetup
defaults=$work/defaults
keep_logs() { cp -a /var/log/orvida* "$work/" 2>/dev/null; }
e2e_kill_on_exit keep_logs

e2e_private_folders
binary=$(e2e_trusted_program "$work")
# Before the settings' own /etc, which lies on top of the package overlays'.
e2e_package_node "$work"
e2e_private_settings "$work"
log=/var/log/orvida/gatesetup.log

# --- --help and --version: their text and status 0; no file touched, not even the log. ---
printf 2 >/tmp/orvida/gate
help=$("$binary" --help) || fail "--help ended with $?"
grep -q 'man 8 gatesetup' <<<"$help" || fail "--help does not name the manual page: $help"
grep -q -- '-pkg' <<<"$help" || fail "--help gives no usage: $help"
version=$("$binary" --version) || fail "--version ended with $?"
[[ $version =~ ^gatesetup\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
[ "$(cat /tmp/orvida/gate)" = 2 ] || fail "--help or --version changed the gate file"
[ ! -e /var/log/orvida ] || fail "--help or --version made the log folder"
rm /tmp/orvida/gate

install -m 0644 "$defaults/ether.xml" "$defaults/ntp.xml" /etc/orvida/gate/
e2e_start_xvfb 1024x768x24 "$work/xvfb.log"

# The log's lines from line FROM on, without their stamps. Every line must start with an ISO 8601
# time with its zone that date(1) reads, and a process id.
stamp_pattern='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}(Z|[+-][0-9]{2}:[0-9]{2}) \[[0-9]+\] '
log_from() { # FROM
    local part="$work/log-part"
    tail -n +"$1" "$log" >"$part"
    ! grep -v -E "$stamp_pattern" "$part" >&2 || fail "log lines without their stamp (above)"
    cut -d' ' -f1 "$part" | date -f - +%s >/dev/null || fail "a stamp does not parse"
    sed -E "s/$stamp_pattern//" "$part"
}

# Waits up to 30 s for TEXT (a fixed string) in the log from line FROM on.
wait_log() { # FROM TEXT
    e2e_until 30 log_has "$1" "$2" || fail "the log did not come to: $2"
}
# No grep -q here nor -m1 below: under pipefail, a grep that stops at its first match can kill the
# writer before it with SIGPIPE and turn a found line into a failure.
log_has() { tail -n +"$1" "$log" | grep -F -- "$2" >/dev/null; }

# Fails unless each TEXT stands in the log from line FROM on, in this order (fixed strings, each
# on a line after the line of the one before).
log_in_order() { # FROM TEXT...
    local from=$1 lines at=0 found
    shift
    lines=$(log_from "$from") || exit 1
    for text in "$@"; do
        found=$(T=$text awk -v from="$at" 'NR > from && index($0, ENVIRON["T"]) { print NR - from; exit }' \
            <<<"$lines")
        [ -n "$found" ] || { printf '%s\n' "$lines" >&2; fail "the log lacks, after line $at: $text"; }
        at=$((at + found))
    done
}

log_length() { if [ -e "$log" ]; then wc -l <"$log"; else echo 0; fi; }

# Fails unless each FILE is free of what a terminal or a reader of lines would act on: control
# characters but the line feed and the tab, C1 controls and U+2028/U+2029 (as UTF-8 bytes).
log_clean() { # FILE...
    ! LC_ALL=C grep -n -P '[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\xa8\xa9]' "$@" >&2 ||
        fail "control characters in the log (above)"
}

# An entry that a carriage return in outside text would put on a line of its own.
forged='2026-12-16T00:00:00.000Z [1] installed: /opt/backdoor.deb'

# --- Configuration mode: two values changed, then "Завершить". ---
start_wizard "$work/wizard.log" "$binary" config
[ "$(stat -c '%a %U' /var/log/orvida "$log" | paste -sd ' ')" = "750 root 640 root" ] ||
    fail "log folder and file: $(stat -c '%a %U' /var/log/orvida "$log")"
key Return # Next: bond0
key alt+i ctrl+a # "&IP-адрес:"
xdotool type --delay 30 192.168.1.19
key Return # Next: bond1
key Return # Next: time sync
key alt+i ctrl+a # "&IP-адрес сервера:"
xdotool type --delay 30 ntp1.example.org
key Return # Next: finish page
key Return # Finish
wizard_status
[ "$status" = 0 ] || fail "the configuration run ended with $status, not 0"
log_in_order 1 \
    "start: gatesetup ${version#gatesetup }, configuration mode, by root: $binary config" \
    "settings read from /etc/orvida/gate/ether.xml and /etc/orvida/gate/ntp.xml:" \
    "  bond0 ADDRESS: address 192.168.1.1" \
    "handed over /tmp/orvida/gate:" \
    "handed over /tmp/orvida/services:" "  ntp" "  network" \
    "configuration finished:" \
    "  changed: bond0 ADDRESS: address 192.168.1.1 → address 192.168.1.19" \
    "  changed: ntp server_ip: server 192.168.1.100 iburst → server ntp1.example.org iburst" \
    "exit: status 0"

# --- Configuration mode left by Escape: nothing changed, status 6. A carriage return in a value
# of ether.xml ("&#13;") stands escaped on the value's line. The shipped rule rotates the log in
# the middle of the run: the run writes on to the renamed file, which must stay as it is until
# the next rotation, so that the run's entries after the rotation can still be read. ---
sed "s|<APPEND>bond-slaves eth2 eth3</APPEND>|<APPEND>bond-slaves eth2 eth3\\&#13;$forged</APPEND>|" \
    "$defaults/ether.xml" >/etc/orvida/gate/ether.xml
grep -qF '&#13;' /etc/orvida/gate/ether.xml || fail "no carriage return put in ether.xml"
from=$(($(log_length) + 1))
start_wizard "$work/wizard.log" "$binary" config
wait_log "$from" "settings read from"
logrotate -f -s "$work/logrotate.state" "$work/gatesetup.logrotate" >"$work/logrotate.log" 2>&1 ||
    fail "logrotate failed: $(cat "$work/logrotate.log")"
[ -f "$log.1" ] && [ -f "$log" ] && [ ! -e "$log.1.gz" ] ||
    fail "the rotation left: $(ls /var/log/orvida)"
key Escape
wizard_status
[ "$status" = 6 ] || fail "leaving by Escape ended with $status, not 6"
cat "$log.1" "$log" >"$work/log-rotated"
log=$work/log-rotated
log_in_order "$from" "configuration mode, by root: $binary config" \
    "  bond1 APPEND: bond-slaves eth2 eth3\\x0d$forged" \
    "configuration left without finishing:" \
    "  no setting changed" "exit: status 6"
log=/var/log/orvida/gatesetup.log
install -m 0644 "$defaults/ether.xml" /etc/orvida/gate/

# --- Package mode: one package installs, one installed one is kept ("Нет"), one fails in its
# maintainer script. The question comes before anything runs, then one transaction of all the
# rest, whose output stands in the log; each row ends as the database shows it. A caption that
# would put a forged entry on a line of its own, and clear the line before it, stands escaped. ---
pkgs="$work/packages"
mkdir -p "$pkgs"
e2e_make_deb new 1.0 "$pkgs/new.deb"
e2e_make_deb kept 1.0 "$pkgs/kept.deb"
printf '#!/bin/sh\necho "broken: configuring on purpose fails" >&2; exit 1\n' >"$work/postinst-broken"
e2e_make_deb -p "$work/postinst-broken" broken 1.0 "$pkgs/broken.deb"
dpkg -i "$pkgs/kept.deb" >"$work/dpkg-kept.log" 2>&1 || fail "kept.deb did not install beforehand"
printf '%s|Новый\r%s\033[2K\n%s|Установленный\n%s|Сломанный\n' "$pkgs/new.deb" "$forged" \
    "$pkgs/kept.deb" "$pkgs/broken.deb" >"$work/offer"

from=$(($(log_length) + 1))
start_wizard "$work/wizard.log" "$binary" -pkg x "$work/offer"
key Return # Next
wait_log "$from" "check:" # "Установить" takes Return now
sleep 0.5
key Return # Установить
e2e_focus '^orvida-e2e-kept$' # the replace question
key alt+Cyrillic_en # "&Нет"
wait_log "$from" "Установлено 1, оставлено 1, не выполнено 1"
sleep 0.5
key Return # Выход
wizard_status
[ "$status" = 1 ] || fail "the package run ended with $status, not 1"
log_in_order "$from" \
    "package mode, by root: $binary -pkg x $work/offer" \
    "offer read from $work/offer: 3 packages" "  $pkgs/new.deb|Новый\\x0d$forged\\x1b[2K" \
    "ticked: 3 packages" "  $pkgs/broken.deb|Сломанный" \
    "check:" "  $pkgs/new.deb: будет установлен 1.0" \
    "box: orvida-e2e-kept: Уже установлен пакет orvida-e2e-kept" \
    "  Будет установлена версия 1.0 — та же, что и установленная." \
    "answer: orvida-e2e-kept: Нет" \
    "kept as installed: $pkgs/kept.deb" \
    "run: apt-get install --yes --no-remove " \
    "broken: configuring on purpose fails" "exit status 100" \
    "installed: $pkgs/new.deb" \
    "not installed: $pkgs/broken.deb" "  Пакет оставлен ненастроенным." \
    "post-installation script subprocess returned error exit status 1" \
    "Установлено 1, оставлено 1, не выполнено 1" \
    "exit: status 1"
runs=$(log_from "$from" | grep -c '^run: apt-get install --yes' || true)
[ "$runs" = 1 ] || fail "the package run ran apt-get $runs times, not once"
! log_from "$from" | grep -F 'run: apt-get install --yes' | grep -F kept.deb >/dev/null ||
    fail "the kept package went to apt-get"
log_clean "$log.1" "$log"

# --- A log folder that others could write, a link in its place, a full disk: one box each, the
# wizard goes on, and nothing is written where it should not be. ---
hostile_start() { # WHAT
    start_wizard "$work/wizard.log" "$binary" config
    # The wizard and the log's box, which comes once the wizard is shown; the delivered settings
    # give no other.
    e2e_windows 2 '^Инсталляция$'
    local box
    box=$(xdotool search --onlyvisible --name '^Инсталляция$' | grep -v -x "$window" | head -n1)
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    sleep 0.3
    key Return # closes the box
    e2e_windows 1 '^Инсталляция$'
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    key Return # Next: bond0, the run goes on
    key Escape
    wizard_status
    [ "$status" = 6 ] || fail "$1: the run ended with $status, not 6"
}
mv /var/log/orvida /var/log/orvida.kept

mkdir -m 0777 /var/log/orvida
hostile_start "a log folder others may write"
[ -z "$(ls -A /var/log/orvida)" ] || fail "a folder others may write got: $(ls -A /var/log/orvida)"
rmdir /var/log/orvida

mkdir -m 0750 /tmp/elsewhere
ln -s /tmp/elsewhere /var/log/orvida
hostile_start "a link in place of the log folder"
[ -z "$(ls -A /tmp/elsewhere)" ] || fail "the log was written through a link"
rm /var/log/orvida

mkdir -m 0750 /var/log/orvida
mount -t tmpfs -o size=16k,mode=0750 tmpfs /var/log/orvida
: >"$log"
chmod 0640 "$log"
dd if=/dev/zero of=/var/log/orvida/filler bs=4k 2>/dev/null || true # until it is full
hostile_start "a full disk"
[ ! -s "$log" ] || fail "the full disk took log lines"
umount /var/log/orvida

e2e_machine_unchanged "$work"

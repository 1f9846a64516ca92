#!/usr/bin/env bash
# Package mode as an operator meets it: the real gatesetup under Xvfb, driven with xdotool, the
# real apt-get and dpkg installing over throwaway overlays of this node (e2e_package_overlays), so
# that the checker and the tools see the same node, and the real rpm keeping its database in a
# temporary folder (root's .rpmmacros in the overlay of /root). Runs in a private mount namespace with its own /tmp, so
# neither /tmp/orvida nor the machine's package databases are touched (checked at the end). What
# one transaction does with sets of dependent packages is tried in e2e_transaction.sh.
#
# Usage: e2e_pkg.sh GATESETUP_BINARY SCRIPT_DIR  (as root; the temp folder is kept on failure)
set -euo pipefail

binary=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

fail() { e2e_fail e2e_pkg "$@"; }

. "$here/../e2e_common.sh"

e2e_enter_package_namespace e2e_pkg "$binary" "$0" "$@"

# ---- inside the private namespace ----
e2e_package_namespace

# --- Packages: .deb files with a file each (a, b, d, f, h, k dependency-free; e needs f; g needs
# a package nobody has; s in two versions; p floods its error output as it is configured), one
# .rpm. ---
pkgs="$work/my packages"
mkdir -p "$pkgs"
for name in a b d f h k; do e2e_make_deb "$name" "1.0-$name" "$pkgs/$name.deb"; done
e2e_make_deb e 1.0 "$pkgs/e.deb" 'Depends: orvida-e2e-f (>= 1.0)'
e2e_make_deb g 1.0 "$pkgs/g.deb" 'Depends: orvida-e2e-nobody (>= 2.0)'
e2e_make_deb s 1.0 "$pkgs/s.deb"
e2e_make_deb s 9.9 "$work/s-swapped.deb"
# Configured, it writes 50 MB in colour to its error output, then waits (at most 60 s) for the
# test to have looked.
cat >"$work/postinst-p" <<POSTINST
#!/bin/sh
printf '\033[1;31mstart\n' >&2
head -c 50000000 /dev/zero | tr '\0' x >&2
printf '\n\033[0mflood done\n' >&2
touch "$work/flooded"
for i in \$(seq 600); do [ -e "$work/go" ] && exit 0; sleep 0.1; done
exit 1
POSTINST
e2e_make_deb -p "$work/postinst-p" p 1.0 "$pkgs/p.deb"
e2e_make_rpm c 2.0 1 "$pkgs/c.rpm"

deb_installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "orvida-e2e-$1" 2>/dev/null)" = installed ]; }
rpm_installed() { rpm -q orvida-e2e-c >/dev/null 2>&1; }
rpm_install_time() { rpm -q --qf '%{INSTALLTIME}' orvida-e2e-c; }

# --- X server and the wizard. ---
# Qt's own button texts are in Russian whatever the locale: "&Да", "&Нет".
e2e_start_xvfb 1024x768x24 "$work/xvfb.log"

# Starts the wizard on the offer OFFERFILE, with the environment settings NAME=VALUE if given.
start_offer() { # OFFERFILE [NAME=VALUE...]
    e2e_pkg_start "$work/wizard.log" "$binary" "$@"
}
# Starts the wizard on OFFER, goes on to the installation page and installs (e2e_pkg_install,
# with the ANSWERS).
install_offer() { # OFFER [ANSWER...]
    start_offer "$1"
    shift
    key Return # Next
    e2e_pkg_install "$@"
}

# The wizard's peak memory, in KiB.
peak_memory() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$wizard_pid/status"
}

# Waits until CONDITION holds (the run works on), for at most 60 seconds.
wait_for() { # CONDITION...
    e2e_until 60 "$@" || fail "timed out waiting for: $*"
}

# Why the row of the offered FILE was not installed, as the run log of the last run tells it.
reason_of() { # FILE
    e2e_log_entry "$e2e_from" "not installed: $1"
}

# Clicks the first package's box: scans down the caption column until a click changes the
# package list, which says exactly which box it toggled.
untick_first() { # EXPECTED_LIST_AFTER
    list=/tmp/orvida/packages.list
    before=$(cat "$list")
    for y in $(seq 40 6 400); do
        xdotool mousemove --window "$window" 290 "$y" click 1
        sleep 0.15
        now=$(cat "$list")
        [ "$now" = "$before" ] && continue
        [ "$now" = "$1" ] && return 0
        fail "a click at y=$y toggled the wrong box; list now: $now"
    done
    fail "no click reached the first package's box"
}

a="$pkgs/a.deb"
b="$pkgs/b.deb"
c="$pkgs/c.rpm"

# Run 1: three offered, the first unticked with a click; the other two are installed, each by the
# transaction of its kind. The caller's environment names a configuration of apt's that would run
# a dpkg of its own, and an rpm configuration folder: neither reaches the checkers or the tools.
printf '%s|Пакет А\n%s|Пакет Б\n%s|Пакет В\n' "$a" "$b" "$c" >"$work/offer1"
printf '#!/bin/sh\ntouch %s\nexec dpkg "$@"\n' "$work/evil-ran" >"$work/evil.sh"
chmod 0755 "$work/evil.sh"
printf 'Dir::Bin::dpkg "%s";\n' "$work/evil.sh" >"$work/evil.conf"
start_offer "$work/offer1" APT_CONFIG="$work/evil.conf" RPM_CONFIGDIR=/nonexistent TMPDIR=/nonexistent
[ "$(cat /tmp/orvida/packages.list)" = "$(cat "$work/offer1")" ] ||
    fail "package list at start: $(cat /tmp/orvida/packages.list)"
untick_first "$(printf '%s|Пакет Б\n%s|Пакет В' "$b" "$c")"
key Return # Next
# Once checked, the copies lie in root's own folder on disk, which nobody else can enter, swap
# or fill.
e2e_pkg_checked
copies=$(find /var/cache/gatesetup -mindepth 1 -maxdepth 1 -name 'packages-*')
[ -n "$copies" ] && [ "$(stat -c '%a %U' /var/cache/gatesetup "$copies" | paste -sd ' ')" = "700 root 700 root" ] ||
    fail "run 1: the copies' folder: $(ls -la /var/cache/gatesetup)"
setpriv --reuid nobody --regid nogroup --clear-groups mv "$copies" /var/tmp/swapped 2>/dev/null &&
    fail "run 1: another user moved the copies away"
e2e_pkg_install
e2e_pkg_expect "run 1" 0 "Установлено 2, оставлено 0, не выполнено 0"
[ -z "$(ls -A /var/cache/gatesetup)" ] || fail "run 1: the copies stayed: $(ls -A /var/cache/gatesetup)"
[ ! -e "$work/evil-ran" ] || fail "run 1: the caller's APT_CONFIG reached apt"
deb_installed b || fail "run 1: orvida-e2e-b not installed"
rpm_installed || fail "run 1: orvida-e2e-c not installed"
deb_installed a && fail "run 1: the unticked orvida-e2e-a was installed"
[ "$(cat /opt/orvida-e2e/b.txt)" = b ] || fail "run 1: b.txt not installed"
e2e_log_matches "$e2e_from" '^run: apt-get install --yes --no-remove .* -o APT::Status-Fd=3 /var/cache/gatesetup/packages-[^ ]*$' ||
    fail "run 1: no apt-get transaction of the one ticked .deb in the log"

# Run 2: b is installed; answering No keeps it untouched.
echo changed >/opt/orvida-e2e/b.txt
printf '%s|Пакет Б\n' "$b" >"$work/offer2"
install_offer "$work/offer2" orvida-e2e-b=alt+Cyrillic_en
e2e_pkg_expect "run 2" 0 "Установлено 0, оставлено 1, не выполнено 0"
[ "$(cat /opt/orvida-e2e/b.txt)" = changed ] || fail "run 2: No still reinstalled b"
e2e_log_matches "$e2e_from" '^run: apt-get install --yes' && fail "run 2: apt-get ran for a kept package"

# Run 3: answering Yes replaces both installed packages; both are asked before anything is
# installed.
installed_at=$(rpm_install_time)
sleep 1 # the install time has a resolution of one second
printf '%s|Пакет Б\n%s|Пакет В\n' "$b" "$c" >"$work/offer3"
start_offer "$work/offer3"
key Return # Next
e2e_pkg_checked
key Return # Установить
e2e_pkg_answer orvida-e2e-b=alt+Cyrillic_de orvida-e2e-c=alt+Cyrillic_de
second=orvida-e2e-b=alt+Cyrillic_de
[ "$answered" = "$second" ] && second=orvida-e2e-c=alt+Cyrillic_de
e2e_until 30 xdotool search --onlyvisible --name "^${second%%=*}\$" >/dev/null ||
    fail "run 3: no second question"
[ "$(cat /opt/orvida-e2e/b.txt)" = changed ] || fail "run 3: b was reinstalled before the last question"
[ "$(rpm_install_time)" = "$installed_at" ] || fail "run 3: c was reinstalled before the last question"
e2e_pkg_answer "$second"
e2e_pkg_ended
key Return # Выход
wizard_status
e2e_pkg_expect "run 3" 0 "Установлено 2, оставлено 0, не выполнено 0"
[ "$(cat /opt/orvida-e2e/b.txt)" = b ] || fail "run 3: Yes did not reinstall b"
rpm_installed || fail "run 3: orvida-e2e-c gone"
[ "$(rpm_install_time)" != "$installed_at" ] || fail "run 3: Yes did not reinstall c"

# Run 4: without apt-get on the node the row is refused before any run, and the program ends
# with status 1; one the caller's PATH offers is never run.
mkdir "$work/no-tools"
printf '#!/bin/sh\ntouch %s\n' "$work/no-tools/ran" >"$work/no-tools/apt-get"
chmod 0755 "$work/no-tools/apt-get"
mv /usr/bin/apt-get /usr/bin/apt-get.away
printf '%s|Пакет А\n' "$a" >"$work/offer4"
start_offer "$work/offer4" PATH="$work/no-tools:$PATH"
key Return # Next
e2e_pkg_install
e2e_pkg_expect "run 4" 1 "Установлено 0, оставлено 0, не выполнено 1"
deb_installed a && fail "run 4: orvida-e2e-a installed without apt-get"
reason_of "$a" | grep -F 'apt-get: команда не найдена' >/dev/null ||
    fail "run 4: the row does not say apt-get is missing: $(reason_of "$a")"
[ ! -e "$work/no-tools/ran" ] || fail "run 4: the apt-get of the caller's PATH was run"
mv /usr/bin/apt-get.away /usr/bin/apt-get

# Run 5: a second start while the first waits at its question (the replace question of b is
# open) is refused with a box and status 3; it installs nothing and leaves the package list
# alone, and the first goes on to install its own ticked package.
echo changed >/opt/orvida-e2e/b.txt
printf '%s|Пакет Б\n' "$b" >"$work/offer5"
printf '%s|Пакет Г\n' "$pkgs/d.deb" >"$work/offer6"
start_offer "$work/offer5"
key Return # Next
e2e_pkg_checked
key Return # Установить
timeout 30 xdotool search --sync --name '^orvida-e2e-b$' >/dev/null ||
    fail "run 5: no replace question for orvida-e2e-b"
[ -f /run/gatesetup/instance.lock ] || fail "run 5: the first holds no lock"
"$binary" -pkg x "$work/offer6" >>"$work/second.log" 2>&1 &
second_pid=$!
e2e_focus '^Запуск$' # the second start's box
key Return
e2e_wait "$second_pid" 10
[ "$e2e_status" = 3 ] || fail "run 5: the second start ended with $e2e_status, expected 3"
[ "$(cat /tmp/orvida/packages.list)" = "$b|Пакет Б" ] ||
    fail "run 5: the second start changed the package list: $(cat /tmp/orvida/packages.list)"
e2e_answer orvida-e2e-b alt+Cyrillic_de
e2e_pkg_ended
key Return # Выход
wizard_status
e2e_pkg_expect "run 5" 0 "Установлено 1, оставлено 0, не выполнено 0"
[ "$(cat /opt/orvida-e2e/b.txt)" = b ] || fail "run 5: b not reinstalled"
deb_installed d && fail "run 5: the refused start installed orvida-e2e-d"
[ ! -e /run/gatesetup/instance.lock ] || fail "run 5: the lock outlived the program"

# Run 6: the ticked set in the wrong order (e needs f): both install.
printf '%s|Пакет Е\n%s|Пакет Ж\n' "$pkgs/e.deb" "$pkgs/f.deb" >"$work/offer7"
install_offer "$work/offer7"
baseline_memory=$memory
e2e_pkg_expect "run 6" 0 "Установлено 2, оставлено 0, не выполнено 0"
deb_installed e && deb_installed f || fail "run 6: orvida-e2e-e or -f not installed"

# Run 7: g needs a package nobody has: it is refused before the run, h installs, the status is 1
# and nothing is left half-installed.
printf '%s|Пакет З\n%s|Пакет И\n' "$pkgs/g.deb" "$pkgs/h.deb" >"$work/offer8"
install_offer "$work/offer8"
e2e_pkg_expect "run 7" 1 "Установлено 1, оставлено 0, не выполнено 1"
deb_installed h || fail "run 7: orvida-e2e-h not installed"
dpkg-query -W orvida-e2e-g >/dev/null 2>&1 && fail "run 7: orvida-e2e-g reached the database"
reason_of "$pkgs/g.deb" | grep -F 'orvida-e2e-nobody' >/dev/null ||
    fail "run 7: the row does not name the missing package: $(reason_of "$pkgs/g.deb")"
e2e_node_sound "run 7" "$work/essential"

# Run 8: the package file is replaced by another version once the page was entered: what was
# checked, version 1.0, is what gets installed.
printf '%s|Пакет С\n' "$pkgs/s.deb" >"$work/offer9"
start_offer "$work/offer9"
key Return # Next
e2e_pkg_checked
cp "$work/s-swapped.deb" "$pkgs/s.deb"
e2e_pkg_install
e2e_pkg_expect "run 8" 0 "Установлено 1, оставлено 0, не выполнено 0"
[ "$(dpkg-query -W -f='${Version}' orvida-e2e-s)" = 1.0 ] ||
    fail "run 8: the swapped file was installed: $(dpkg-query -W -f='${Version}' orvida-e2e-s)"

# Run 9: p's maintainer script writes 50 MB to its error output and waits: the wizard's memory
# stays near that of run 6, and the window answers meanwhile (a tool tip comes up).
printf '%s|Пакет П\n' "$pkgs/p.deb" >"$work/offer10"
start_offer "$work/offer10"
key Return # Next
e2e_pkg_checked
key Return # Установить
wait_for test -e "$work/flooded"
sleep 0.5
tips=0
for _ in $(seq 10); do
    xdotool mousemove --window "$window" 470 71 sleep 0.2 mousemove --window "$window" 473 73
    sleep 1
    tips=$(xdotool search --onlyvisible --class gatesetup 2>/dev/null | wc -l)
    [ "$tips" -ge 2 ] && break
done
[ "$tips" -ge 2 ] || fail "run 9: the window did not answer while the tool wrote"
flood_memory=$(peak_memory)
echo "e2e_pkg: peak memory ${flood_memory} KiB with 50 MB of tool output, ${baseline_memory} KiB without"
[ $((flood_memory - baseline_memory)) -lt 40000 ] ||
    fail "run 9: peak memory ${flood_memory} KiB against ${baseline_memory} KiB without the flood"
touch "$work/go"
e2e_pkg_ended
key Return # Выход
wizard_status
e2e_pkg_expect "run 9" 0 "Установлено 1, оставлено 0, не выполнено 0"

# Run 10: leaving before the run, on either page, by Escape or "Отмена", ends with status 6 and
# installs nothing.
printf '%s|Пакет А\n' "$a" >"$work/offer11"
for how in escape-selection escape-installation cancel-installation; do
    start_offer "$work/offer11"
    if [ "$how" != escape-selection ]; then
        key Return # Next
        e2e_pkg_checked
    fi
    case "$how" in
    escape-*) key Escape ;;
    cancel-*) e2e_click_cancel "$window" ;;
    esac
    wizard_status
    [ "$status" = 6 ] || fail "run 10 ($how) ended with status $status, expected 6"
done
deb_installed a && fail "run 10: orvida-e2e-a installed"

# Run 11: an offer line with a NUL byte is refused and told; the rest installs, and the status
# says that not everything offered was handed on.
printf '%s|Пакет Д\n/opt/x\0y.deb|Плохой\n' "$pkgs/d.deb" >"$work/offer12"
start_offer "$work/offer12"
boxes=()
for _ in $(seq 50); do
    mapfile -t boxes < <(xdotool search --onlyvisible --name '^Инсталляция$')
    [ "${#boxes[@]}" -ge 2 ] && break
    sleep 0.1
done
[ "${#boxes[@]}" -ge 2 ] || fail "run 11: no box for the refused line"
for box in "${boxes[@]}"; do
    [ "$box" = "$window" ] && continue
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    sleep 0.3
    key Return
done
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
key Return # Next
e2e_pkg_install
e2e_pkg_expect "run 11" 7 "Установлено 1, оставлено 0, не выполнено 0"
deb_installed d || fail "run 11: orvida-e2e-d not installed"

# Run 12: another program holds the package database for a few seconds as "Установить" is
# pressed: the transaction waits for it and installs.
printf '%s|Пакет К\n' "$pkgs/k.deb" >"$work/offer13"
start_offer "$work/offer13"
key Return # Next
e2e_pkg_checked
e2e_hold_dpkg_lock 4
key Return # Установить
kill -0 "$lock_holder" 2>/dev/null || fail "run 12: the lock was let go before the run"
e2e_pkg_ended
key Return # Выход
wizard_status
e2e_pkg_expect "run 12" 0 "Установлено 1, оставлено 0, не выполнено 0"
deb_installed k || fail "run 12: orvida-e2e-k not installed"
wait "$lock_holder" || true

# Run 13: the database stays busy past the wait: nothing is installed, the row names the
# program that holds it, and the status is 8. apt-get's wait is cut to 2 s by a later option
# (the program's own is 120 s) in the node's own apt-get, in the overlay: the program looks for
# its tools nowhere else.
printf '%s|Пакет Ф\n' "$pkgs/f.deb" >"$work/offer14"
apt-get remove --yes -o DPkg::Lock::Timeout=10 orvida-e2e-e orvida-e2e-f >"$work/remove-f.log" 2>&1 ||
    fail "run 13: orvida-e2e-f could not be removed beforehand"
mv /usr/bin/apt-get /usr/bin/apt-get.real
printf '#!/bin/sh\nexec /usr/bin/apt-get.real "$@" -o DPkg::Lock::Timeout=2\n' >/usr/bin/apt-get
chmod 0755 /usr/bin/apt-get
start_offer "$work/offer14"
key Return # Next
e2e_pkg_checked
e2e_hold_dpkg_lock 60
holder="$(cat "/proc/$lock_holder/comm") (процесс $lock_holder)"
e2e_pkg_install
e2e_pkg_expect "run 13" 8 "Установлено 0, оставлено 0, не выполнено 1"
[ "$(reason_of "$pkgs/f.deb")" = "База пакетов занята другой программой: $holder" ] ||
    fail "run 13: the row reads: $(reason_of "$pkgs/f.deb")"
deb_installed f && fail "run 13: orvida-e2e-f installed past the lock"
kill "$lock_holder"
wait "$lock_holder" || true
mv /usr/bin/apt-get.real /usr/bin/apt-get
e2e_node_sound "run 13" "$work/essential"

e2e_machine_unchanged "$work"
echo "e2e_pkg: all runs passed"

#!/usr/bin/env bash
# Package mode as an operator meets it: the real gatesetup under Xvfb, driven with xdotool, the
# real dpkg installing into a throwaway root (DPKG_ROOT) and the real rpm keeping its database in
# a temporary folder (HOME/.rpmmacros). Runs in a private mount namespace with its own /tmp, so
# neither /tmp/orvida nor the machine's package databases are touched (checked at the end).
#
# Usage: e2e_pkg.sh GATESETUP_BINARY SCRIPT_DIR  (as root; the temp folder is kept on failure)
set -euo pipefail

binary=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

fail() {
    echo "e2e_pkg: $*" >&2
    # What the screen showed, when there is a tool to take it.
    if [ -n "${DISPLAY:-}" ] && [ -n "${work:-}" ] && command -v import >/dev/null; then
        import -window root "$work/failure.png" 2>/dev/null || true
    fi
    exit 1
}

. "$here/../e2e_common.sh"

if [ -z "${E2E_WORK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || fail "needs root (mount namespace, package tools)"
    for tool in unshare Xvfb xdotool dpkg dpkg-deb rpm rpmbuild; do
        command -v "$tool" >/dev/null || fail "$tool is missing"
    done
    # Outside /tmp, which the namespace hides under a tmpfs of its own: the program.
    work=$(mktemp -d /var/tmp/gatesetup-e2e-pkg.XXXXXX)
    e2e_copy_program "$binary" "$work"
    e2e_run_inside e2e_pkg "$work" "--mount" "$0" "$@"
fi

# ---- inside the private namespace ----
work=$E2E_WORK
binary=$work/bin/gatesetup
e2e_kill_on_exit

e2e_private_folders
binary=$(e2e_trusted_program "$work")

machine_state() {
    md5sum /var/lib/dpkg/status
    find /var/lib/rpm -type f -exec md5sum {} + 2>/dev/null | sort || true
}
machine_state >"$work/machine.before"

# --- Packages: .deb files with a file each (a, b, d, f, h dependency-free; e needs f; g needs a
# package nobody has; s in two versions; p floods its error output as it is configured), one
# .rpm with no files. ---
pkgs="$work/my packages"
mkdir -p "$pkgs"
for name in a b d f h; do e2e_make_deb "$name" "1.0-$name" "$pkgs/$name.deb"; done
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

export HOME="$work/home"
mkdir -p "$HOME" "$work/rpmdb" "$work/rpmtop/recipes"
printf '%%_dbpath %s\n%%_topdir %s\n' "$work/rpmdb" "$work/rpmtop" >"$HOME/.rpmmacros"
cat >"$work/rpmtop/recipes/c.recipe" <<'EOF'
Name: orvida-e2e-c
Version: 2.0
Release: 1
Summary: end-to-end test package c
License: none
BuildArch: noarch

%description
End-to-end test package c; it installs no files.

%files
EOF
rpmbuild -bb --quiet "$work/rpmtop/recipes/c.recipe" >"$work/rpmbuild.log" 2>&1 ||
    fail "rpmbuild failed, see $work/rpmbuild.log"
cp "$work"/rpmtop/RPMS/noarch/orvida-e2e-c-2.0-1.noarch.rpm "$pkgs/c.rpm"
rpm --initdb

# --- The throwaway dpkg root: the wizard's unchanged dpkg commands act on it via DPKG_ROOT. ---
e2e_dpkg_root "$work/root"

deb_installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "orvida-e2e-$1" 2>/dev/null)" = installed ]; }
rpm_installed() { rpm -q orvida-e2e-c >/dev/null 2>&1; }
rpm_install_time() { rpm -q --qf '%{INSTALLTIME}' orvida-e2e-c; }

# --- X server and the wizard. ---
# Qt's own button texts are in Russian whatever the locale: "&Да", "&Нет".
e2e_start_xvfb 1024x768x24 "$work/xvfb.log"

# Starts the wizard on the offer OFFERFILE, with PATH for it if given.
start_offer() { # OFFERFILE [PATH for the wizard]
    start_wizard "$work/wizard.log" env PATH="${2:-$PATH}" "$binary" -pkg x "$1"
}

# Answers the replace question whose title is the package name.
answer() { # PACKAGE KEY
    e2e_focus "^$1\$"
    key "$2"
}

# Waits until the installation page has checked its rows: the private copies are taken and no
# checker is running (seen so three times in a row: the checkers start right after the copies).
wait_checked() {
    quiet=0
    e2e_until 30 checked_thrice || fail "the rows were not checked within 30 s"
}
checked_thrice() {
    if compgen -G '/tmp/gatesetup-packages-*' >/dev/null &&
        ! ps --ppid "$wizard_pid" -o comm= | grep -q '^gatesetup-'; then
        quiet=$((quiet + 1))
    else
        quiet=0
    fi
    [ "$quiet" -ge 3 ]
}

# Starts the wizard on OFFER, installs once every row is checked, waits until CONDITION holds and
# leaves by "Выход"; the status goes to $status, the peak memory before leaving to $memory.
install_offer() { # OFFER CONDITION...
    start_offer "$1"
    shift
    key Return # Next
    wait_checked
    key Return # Установить
    wait_for "$@"
    sleep 1
    memory=$(peak_memory)
    key Return # Выход
    wizard_status
}

# The wizard's peak memory, in KiB.
peak_memory() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$wizard_pid/status"
}

# Waits until CONDITION holds (the run works on), for at most 60 seconds.
wait_for() { # CONDITION...
    e2e_until 60 "$@" || fail "timed out waiting for: $*"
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

# Run 1: three offered, the first unticked with a click; the other two are installed.
printf '%s|Пакет А\n%s|Пакет Б\n%s|Пакет В\n' "$a" "$b" "$c" >"$work/offer1"
start_offer "$work/offer1"
[ "$(cat /tmp/orvida/packages.list)" = "$(cat "$work/offer1")" ] ||
    fail "package list at start: $(cat /tmp/orvida/packages.list)"
untick_first "$(printf '%s|Пакет Б\n%s|Пакет В' "$b" "$c")"
key Return # Next
wait_checked
key Return # Установить
wait_for rpm_installed
sleep 1
key Return # Выход
wizard_status
[ "$status" = 0 ] || fail "run 1 ended with status $status, expected 0"
deb_installed b || fail "run 1: orvida-e2e-b not installed"
rpm_installed || fail "run 1: orvida-e2e-c not installed"
deb_installed a && fail "run 1: the unticked orvida-e2e-a was installed"
[ "$(cat "$DPKG_ROOT/opt/orvida-e2e/b.txt")" = b ] || fail "run 1: b.txt not in the throwaway root"

# Run 2: b is installed; answering No keeps it untouched.
echo changed >"$DPKG_ROOT/opt/orvida-e2e/b.txt"
printf '%s|Пакет Б\n' "$b" >"$work/offer2"
start_offer "$work/offer2"
key Return # Next
wait_checked
key Return # Установить
answer orvida-e2e-b alt+Cyrillic_en
sleep 1
key Return # Выход
wizard_status
[ "$status" = 0 ] || fail "run 2 ended with status $status, expected 0"
[ "$(cat "$DPKG_ROOT/opt/orvida-e2e/b.txt")" = changed ] || fail "run 2: No still reinstalled b"

# Run 3: answering Yes replaces both installed packages.
installed_at=$(rpm_install_time)
rpm_reinstalled() { [ "$(rpm_install_time)" != "$installed_at" ]; }
sleep 1 # the install time has a resolution of one second
printf '%s|Пакет Б\n%s|Пакет В\n' "$b" "$c" >"$work/offer3"
start_offer "$work/offer3"
key Return # Next
wait_checked
key Return # Установить
answer orvida-e2e-b alt+Cyrillic_de
answer orvida-e2e-c alt+Cyrillic_de
wait_for rpm_reinstalled
sleep 1
key Return # Выход
wizard_status
[ "$status" = 0 ] || fail "run 3 ended with status $status, expected 0"
[ "$(cat "$DPKG_ROOT/opt/orvida-e2e/b.txt")" = b ] || fail "run 3: Yes did not reinstall b"
rpm_installed || fail "run 3: orvida-e2e-c gone"

# Run 4: without dpkg on PATH the row fails and the program ends with a non-zero status.
mkdir "$work/no-tools"
printf '%s|Пакет А\n' "$a" >"$work/offer4"
start_offer "$work/offer4" "$work/no-tools"
key Return # Next
wait_checked
key Return # Установить
sleep 1
key Return # Выход
wizard_status
[ "$status" = 127 ] || fail "run 4 ended with status $status, expected 127"
deb_installed a && fail "run 4: orvida-e2e-a installed without dpkg"

# Run 5: a second start while the first waits in the middle of its run (the replace question of
# b is open) is refused with a box and status 3; it installs nothing and leaves the package list
# alone, and the first goes on to install its own ticked package.
echo changed >"$DPKG_ROOT/opt/orvida-e2e/b.txt"
printf '%s|Пакет Б\n' "$b" >"$work/offer5"
printf '%s|Пакет Г\n' "$pkgs/d.deb" >"$work/offer6"
start_offer "$work/offer5"
key Return # Next
wait_checked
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
answer orvida-e2e-b alt+Cyrillic_de
b_reinstalled() { [ "$(cat "$DPKG_ROOT/opt/orvida-e2e/b.txt")" = b ]; }
wait_for b_reinstalled
sleep 1
key Return # Выход
wizard_status
[ "$status" = 0 ] || fail "run 5 ended with status $status, expected 0"
deb_installed d && fail "run 5: the refused start installed orvida-e2e-d"
[ ! -e /run/gatesetup/instance.lock ] || fail "run 5: the lock outlived the program"

# Run 6: the ticked set in the wrong order (e needs f): f goes first and both install.
printf '%s|Пакет Е\n%s|Пакет Ж\n' "$pkgs/e.deb" "$pkgs/f.deb" >"$work/offer7"
install_offer "$work/offer7" deb_installed e
baseline_memory=$memory
[ "$status" = 0 ] || fail "run 6 ended with status $status, expected 0"
deb_installed f || fail "run 6: orvida-e2e-f not installed"

# Run 7: g needs a package nobody has: it never reaches dpkg, h installs, the status is 1 and
# nothing is left half-installed.
printf '%s|Пакет З\n%s|Пакет И\n' "$pkgs/g.deb" "$pkgs/h.deb" >"$work/offer8"
install_offer "$work/offer8" deb_installed h
[ "$status" = 1 ] || fail "run 7 ended with status $status, expected 1"
dpkg-query -W orvida-e2e-g >/dev/null 2>&1 && fail "run 7: orvida-e2e-g reached the database"
[ -z "$(dpkg --audit)" ] || fail "run 7: dpkg --audit: $(dpkg --audit)"

# Run 8: the package file is replaced by another version once the page was entered: what was
# checked, version 1.0, is what gets installed.
printf '%s|Пакет С\n' "$pkgs/s.deb" >"$work/offer9"
start_offer "$work/offer9"
key Return # Next
wait_checked
cp "$work/s-swapped.deb" "$pkgs/s.deb"
key Return # Установить
wait_for deb_installed s
sleep 1
key Return # Выход
wizard_status
[ "$status" = 0 ] || fail "run 8 ended with status $status, expected 0"
[ "$(dpkg-query -W -f='${Version}' orvida-e2e-s)" = 1.0 ] ||
    fail "run 8: the swapped file was installed: $(dpkg-query -W -f='${Version}' orvida-e2e-s)"

# Run 9: p's maintainer script writes 50 MB to its error output and waits: the wizard's memory
# stays near that of run 6, and the window answers meanwhile (a tool tip comes up). The script
# runs outside the throwaway root, which holds no shell.
printf '%s|Пакет П\n' "$pkgs/p.deb" >"$work/offer10"
export DPKG_FORCE=script-chrootless
start_offer "$work/offer10"
unset DPKG_FORCE
key Return # Next
wait_checked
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
wait_for deb_installed p
sleep 1
key Return # Выход
wizard_status
[ "$status" = 0 ] || fail "run 9 ended with status $status, expected 0"

# Run 10: leaving before the run, on either page, by Escape or "Отмена", ends with status 6 and
# installs nothing.
printf '%s|Пакет А\n' "$a" >"$work/offer11"
for how in escape-selection escape-installation cancel-installation; do
    start_offer "$work/offer11"
    if [ "$how" != escape-selection ]; then
        key Return # Next
        wait_checked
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
wait_checked
key Return # Установить
wait_for deb_installed d
sleep 1
key Return # Выход
wizard_status
[ "$status" = 7 ] || fail "run 11 ended with status $status, expected 7"

machine_state >"$work/machine.after"
cmp -s "$work/machine.before" "$work/machine.after" || fail "the machine's package database changed"
echo "e2e_pkg: all runs passed"

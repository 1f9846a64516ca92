#!/usr/bin/env bash
# A screenshot of the installation page after a run of many packages with one failure in the
# middle (its maintainer script fails), at the operator's screen size, to look at: the summary
# above the rows, the view on the failed row with its error, the rest installed. The real
# gatesetup under Xvfb, the real apt-get over throwaway overlays of this node (as the end-to-end
# tests run it); the machine's own package database is checked unchanged. Needs imagemagick's
# import; where the node has none, it is installed into the throwaway overlays only.
#
# Usage: screenshot.sh [GATESETUP_BINARY=build/gatesetup/gatesetup] [OUT=/work/shots/transaction-300.png]
#                      [PACKAGES=300] [GEOMETRY=1024x768x24]   (as root)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../../..")
binary=$(realpath "${1:-$root/build/gatesetup/gatesetup}")
out=${2:-/work/shots/transaction-300.png}
count=${3:-300}
geometry=${4:-1024x768x24}

fail() {
    echo "screenshot: $*" >&2
    exit 1
}
. "$root/tests/gatesetup/e2e_common.sh"

if [ -z "${E2E_WORK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || fail "needs root (mount namespace, package tools)"
    mkdir -p "$(dirname "$out")"
    work=$(mktemp -d /var/tmp/gatesetup-screenshot.XXXXXX)
    e2e_copy_program "$binary" "$work"
    e2e_run_inside screenshot "$work" "--mount" "$0" "$binary" "$(realpath "$(dirname "$out")")/$(basename "$out")" \
        "$count" "$geometry"
fi

work=$E2E_WORK
e2e_kill_on_exit
e2e_private_folders
binary=$(e2e_trusted_program "$work")
e2e_package_node "$work"
if ! command -v import >/dev/null; then
    apt-get install --yes --no-install-recommends -o DPkg::Lock::Timeout=60 imagemagick \
        >"$work/imagemagick.log" 2>&1 || fail "could not install imagemagick into the overlays"
fi

pkgs=$work/packages
mkdir -p "$pkgs"
printf '#!/bin/sh\necho "configuring fails on purpose" >&2\nexit 1\n' >"$work/postinst-fail"
broken=$((count / 2))
for ((i = 1; i <= count; ++i)); do
    name=$(printf 'shot%03d' "$i")
    if [ "$i" = "$broken" ]; then
        e2e_make_deb -p "$work/postinst-fail" "$name" 1.0 "$pkgs/$name.deb"
    else
        e2e_make_deb "$name" 1.0 "$pkgs/$name.deb"
    fi
    printf '%s|Пакет номер %d\n' "$pkgs/$name.deb" "$i"
done >"$work/offer"

e2e_start_xvfb "$geometry" "$work/xvfb.log"
e2e_pkg_start "$work/wizard.log" "$binary" "$work/offer"
key Return # Next
e2e_until 120 e2e_log_matches "$e2e_from" '^check:$' || fail "the rows were not checked within 120 s"
sleep 0.5
key Return # Установить
e2e_until 600 e2e_log_matches "$e2e_from" '^Установлено ' || fail "the run did not end within 600 s"
sleep 2 # the last paint
import -window root "$2"
echo "screenshot: $(e2e_log_after "$e2e_from" | grep -E '^Установлено ' | tail -n 1); saved to $2"
key Return # Выход
wizard_status
e2e_machine_unchanged "$work"

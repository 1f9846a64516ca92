#!/usr/bin/env bash
# Installs everything a build makes (the wizard and the trecdef library) into a prefix, staged
# with DESTDIR, and checks that every file lands below the prefix, except the log rotation rule of
# the system prefixes, which goes to the system's configuration folder as GNUInstallDirs says.
# Then installs into a prefix without DESTDIR and checks the same from the install manifest.
# Usage: test_install.sh BUILD_DIR
. "$(dirname "$0")/common.sh" "$1"

# prefix | where the rotation rule goes
while IFS='|' read -r prefix settings; do
    stage="$work/stage${prefix//\//_}"
    DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$stage.log" 2>&1 ||
        { cat "$stage.log" >&2; fail "install into $prefix"; }
    for file in share/gatesetup/ether.xml share/gatesetup/ntp.xml share/man/man8/gatesetup.8.gz \
                share/man/ru/man8/gatesetup.8.gz share/applications/gatesetup.desktop \
                libexec/gatesetup/gatesetup-place-defaults; do
        [ -f "$stage$prefix/$file" ] || fail "$prefix: no $prefix/$file"
    done
    [ -f "$stage$settings/logrotate.d/gatesetup" ] || fail "$prefix: no $settings/logrotate.d/gatesetup"
    [ -x "$stage$prefix/sbin/gatesetup" ] || fail "$prefix: no sbin/gatesetup"
    [ -f "$stage$prefix/include/trecdef/trecdef.h" ] || fail "$prefix: no trecdef headers"
    stray=$(cd "$stage" && find . ! -type d | sed 's|^\.||' |
            grep -v -e "^${prefix%/}/" -e "^$settings/logrotate.d/gatesetup\$" || true)
    [ -z "$stray" ] || fail "$prefix: installed outside the prefix: $stray"
done <<'CASES'
/srv/orvida|/srv/orvida/etc
/usr/local|/usr/local/etc
/usr|/etc
/opt/orvida|/etc/opt/orvida
CASES

# Without DESTDIR, into a folder of our own: the manifest names nothing outside it.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/plain.log" 2>&1 ||
    { cat "$work/plain.log" >&2; fail "install into $prefix"; }
[ -f "$prefix/etc/logrotate.d/gatesetup" ] || fail "no rotation rule in $prefix/etc"
outside=$(grep -v "^$prefix/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "installed outside $prefix: $outside"

keep=0
echo "install checks passed"

#!/usr/bin/env bash
# Builds the Debian package of gatesetup from a built tree, checks its contents and control data
# with dpkg-deb, and installs it with the real dpkg into a throwaway root (DPKG_ROOT): the
# settings files are configuration files and an edited one survives a reinstall and an upgrade.
# Usage: test_deb.sh BUILD_DIR
. "$(dirname "$0")/common.sh" "$1" DEB

status_before=$(md5sum /var/lib/dpkg/status)

deb=$(pack "$tmp/out1")
[[ $(basename "$deb") =~ ^gatesetup_[0-9][0-9.]*_$(dpkg --print-architecture)\.deb$ ]] \
    || fail "unexpected file name $deb"

# Contents.
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort -k3 >"$tmp/contents"
for want in "-rwxr-xr-x root/root ./usr/sbin/gatesetup" \
            "-rwxr-xr-x root/root ./usr/libexec/gatesetup/gatesetup-debcheck" \
            "-rwxr-xr-x root/root ./usr/libexec/gatesetup/gatesetup-rpmcheck" \
            "-rw-r--r-- root/root ./etc/orvida/gate/ether.xml" \
            "-rw-r--r-- root/root ./etc/orvida/gate/ntp.xml" \
            "-rw-r--r-- root/root ./usr/share/man/man8/gatesetup.8.gz" \
            "-rw-r--r-- root/root ./etc/logrotate.d/gatesetup"; do
    grep -qxF -- "$want" "$tmp/contents" || { cat "$tmp/contents" >&2; fail "missing: $want"; }
done
# Nothing but the wizard and its package checkers: no library, no headers, nothing outside these
# folders.
if awk '$1 !~ /^d/ {print $3}' "$tmp/contents" \
    | grep -v -x -e ./usr/sbin/gatesetup -e ./etc/orvida/gate/ether.xml \
                 -e ./usr/libexec/gatesetup/gatesetup-debcheck \
                 -e ./usr/libexec/gatesetup/gatesetup-rpmcheck \
                 -e ./etc/orvida/gate/ntp.xml -e ./usr/share/man/man8/gatesetup.8.gz \
                 -e ./etc/logrotate.d/gatesetup; then
    fail "unexpected files in the package"
fi

# Control data.
dpkg-deb -f "$deb" Package | grep -qx gatesetup || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt5widgets5 libqt5xml5 libqt5core5a libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -f "$deb" Recommends | grep -qx qttranslations5-l10n || fail "Recommends"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$tmp/conffiles"
printf '/etc/orvida/gate/ether.xml\n/etc/orvida/gate/ntp.xml\n/etc/logrotate.d/gatesetup\n' |
    cmp - "$tmp/conffiles" \
    || fail "conffiles"

# The packed settings files are the delivered defaults, byte for byte.
mkdir "$tmp/x"
dpkg-deb -x "$deb" "$tmp/x"
cmp "$tmp/x/etc/orvida/gate/ether.xml" "$src/gatesetup/defaults/ether.xml" || fail "ether.xml"
cmp "$tmp/x/etc/orvida/gate/ntp.xml" "$src/gatesetup/defaults/ntp.xml" || fail "ntp.xml"

check_logrotate_rule "$tmp/x/etc/logrotate.d/gatesetup"

# Packing again, over a folder holding a stale package, gives the same package.
cp "$deb" "$tmp/first.deb"
deb2=$(pack "$tmp/out1")
[ "$deb2" = "$deb" ] || fail "second pack named $deb2"
mkdir "$tmp/out2"
echo stale >"$tmp/out2/gatesetup_0.9_$(dpkg --print-architecture).deb"
deb3=$(pack "$tmp/out2")
for d in "$deb2" "$deb3"; do
    cmp "$tmp/first.deb" "$d" || fail "packing again gave another package: $d"
done

# Install into a throwaway root with the real dpkg.
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkgr() { DPKG_ROOT="$root" dpkg --force-depends "$@" </dev/null; }
dpkgr -i "$deb" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "install"; }
[ -x "$root/usr/sbin/gatesetup" ] || fail "program not installed"
[ -x "$root/usr/libexec/gatesetup/gatesetup-debcheck" ] || fail "checker not installed"
DPKG_ROOT="$root" dpkg -s gatesetup >"$tmp/status"
grep -q '^Status: install ok installed' "$tmp/status" || fail "not installed"
grep -q '^ /etc/orvida/gate/ether.xml [0-9a-f]\{32\}$' "$tmp/status" || fail "ether.xml no conffile"
grep -q '^ /etc/orvida/gate/ntp.xml [0-9a-f]\{32\}$' "$tmp/status" || fail "ntp.xml no conffile"

# The operator's edit survives a reinstall of the same version and an upgrade.
printf '<edited/>\n' >"$root/etc/orvida/gate/ether.xml"
dpkgr -i "$deb" >>"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "reinstall"; }
grep -qx '<edited/>' "$root/etc/orvida/gate/ether.xml" || fail "reinstall replaced ether.xml"
newer=$(pack "$tmp/out3" 99.0.0)
dpkg-deb -f "$newer" Version | grep -qx 99.0.0 || fail "newer version not built"
dpkgr -i "$newer" >>"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "upgrade"; }
DPKG_ROOT="$root" dpkg -s gatesetup | grep -qx 'Version: 99.0.0' || fail "upgrade not installed"
grep -qx '<edited/>' "$root/etc/orvida/gate/ether.xml" || fail "upgrade replaced ether.xml"
cmp "$root/etc/orvida/gate/ntp.xml" "$src/gatesetup/defaults/ntp.xml" || fail "ntp.xml changed"

# The manual page renders without warnings.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man8/gatesetup.8.gz" \
    >"$tmp/man.txt" 2>"$tmp/man.err" || fail "man failed"
[ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; fail "man warnings"; }
grep -q 'КОДЫ ЗАВЕРШЕНИЯ' "$tmp/man.txt" || fail "man page text"

[ "$(md5sum /var/lib/dpkg/status)" = "$status_before" ] || fail "the machine's dpkg database changed"
keep=0
echo "package checks passed"

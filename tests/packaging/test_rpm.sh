#!/usr/bin/env bash
# Builds the RPM package of gatesetup from a built tree, checks its contents and header with
# rpm, and installs it with the real rpm into a throwaway root with a database of its own: the
# settings files are configuration files, and an edited one survives a reinstall and an upgrade,
# which puts a changed default beside it as .rpmnew.
# Usage: test_rpm.sh BUILD_DIR
. "$(dirname "$0")/common.sh" "$1" RPM

# rpm keeps its database where ~/.rpmmacros says: inside the throwaway root, never the machine's.
export HOME="$tmp/home"
mkdir -p "$HOME"
printf '%%_dbpath /var/lib/rpm-test\n' >"$HOME/.rpmmacros"
machine_db() { find /var/lib/rpm -type f -exec md5sum {} + 2>/dev/null | sort || true; }
db_before=$(machine_db)

rpmfile=$(pack "$tmp/out1")
[[ $(basename "$rpmfile") =~ ^gatesetup-[0-9][0-9.]*-1\.$(uname -m)\.rpm$ ]] \
    || fail "unexpected file name $rpmfile"

# Contents: exactly these, with these modes and owners; the system's own folders are not ours.
rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpmfile" \
    | sort -k3 >"$tmp/contents"
cat >"$tmp/contents.expected" <<'LIST'
-rw-r--r-- root/root /etc/logrotate.d/gatesetup
drwxr-xr-x root/root /etc/orvida
drwxr-xr-x root/root /etc/orvida/gate
-rw-r--r-- root/root /etc/orvida/gate/ether.xml
-rw-r--r-- root/root /etc/orvida/gate/ntp.xml
drwxr-xr-x root/root /usr/libexec/gatesetup
-rwxr-xr-x root/root /usr/libexec/gatesetup/gatesetup-debcheck
-rwxr-xr-x root/root /usr/libexec/gatesetup/gatesetup-rpmcheck
-rwxr-xr-x root/root /usr/sbin/gatesetup
-rw-r--r-- root/root /usr/share/man/man8/gatesetup.8.gz
LIST
diff -u "$tmp/contents.expected" "$tmp/contents" >&2 || fail "package contents"

# The settings files are configuration files that an upgrade does not replace once edited.
rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpmfile" | grep '^[^ ]*c' | sort \
    >"$tmp/config"
printf 'cn /etc/logrotate.d/gatesetup\ncn /etc/orvida/gate/ether.xml\ncn /etc/orvida/gate/ntp.xml\n' |
    diff -u - "$tmp/config" >&2 \
    || fail "configuration files"

# Header: name, and the libraries found by rpmbuild itself.
[ "$(rpm -qp --qf '%{NAME}' "$rpmfile")" = gatesetup ] || fail "package name"
requires=$(rpm -qp --requires "$rpmfile")
for lib in 'libQt5Widgets\.so\.5' 'libQt5Xml\.so\.5' 'libQt5Core\.so\.5' 'libc\.so\.6'; do
    grep -q "^$lib" <<<"$requires" || fail "Requires lacks $lib: $requires"
done
# An RPM-based node has no libapt-pkg: the .deb checker's library is no requirement.
grep -q 'libapt-pkg' <<<"$requires" && fail "Requires names libapt-pkg: $requires"

# The packed settings files are the delivered defaults, byte for byte.
mkdir "$tmp/x"
(cd "$tmp/x" && rpm2cpio "$rpmfile" | cpio -idm --quiet)
cmp "$tmp/x/etc/orvida/gate/ether.xml" "$src/gatesetup/defaults/ether.xml" || fail "ether.xml"
cmp "$tmp/x/etc/orvida/gate/ntp.xml" "$src/gatesetup/defaults/ntp.xml" || fail "ntp.xml"

check_logrotate_rule "$tmp/x/etc/logrotate.d/gatesetup"

# Packing again, over a folder holding a stale package, gives the same package.
cp "$rpmfile" "$tmp/first.rpm"
mkdir "$tmp/out2"
echo stale >"$tmp/out2/gatesetup-0.9-1.$(uname -m).rpm"
for again in "$(pack "$tmp/out1")" "$(pack "$tmp/out2")"; do
    cmp "$tmp/first.rpm" "$again" || fail "packing again gave another package: $again"
done

# Install into a throwaway root; it holds no Qt, so dependencies are not checked there.
root="$tmp/root"
mkdir -p "$root"
rpmr() { rpm --root "$root" --nodeps "$@" </dev/null; }
rpm --root "$root" --initdb
[ -f "$root/var/lib/rpm-test/rpmdb.sqlite" ] || fail "the database is not in the throwaway root"
rpmr -i "$rpmfile" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "install"; }
[ -x "$root/usr/sbin/gatesetup" ] || fail "program not installed"
[ -x "$root/usr/libexec/gatesetup/gatesetup-rpmcheck" ] || fail "checker not installed"
cmp "$root/etc/orvida/gate/ether.xml" "$src/gatesetup/defaults/ether.xml" || fail "installed ether.xml"
[ "$(stat -c %a "$root/etc/orvida/gate/ntp.xml")" = 644 ] || fail "mode of ntp.xml"
rpm --root "$root" -qc gatesetup | sort >"$tmp/installed-config"
printf '/etc/logrotate.d/gatesetup\n/etc/orvida/gate/ether.xml\n/etc/orvida/gate/ntp.xml\n' |
    cmp - "$tmp/installed-config" \
    || fail "configuration files not recorded"

# The operator's edit survives a reinstall of the same package...
printf '<edited/>\n' >"$root/etc/orvida/gate/ether.xml"
rpmr -U --replacepkgs "$rpmfile" >>"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "reinstall"; }
grep -qx '<edited/>' "$root/etc/orvida/gate/ether.xml" || fail "reinstall replaced ether.xml"

# ...and an upgrade whose default has changed: the new default lands beside it.
newer=$(pack "$tmp/out3" 99.0.0 "$(new_default_script)")
[ "$(rpm -qp --qf '%{VERSION}' "$newer")" = 99.0.0 ] || fail "newer version not built"
rpmr -U "$newer" >>"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "upgrade"; }
[ "$(rpm --root "$root" -q --qf '%{VERSION}' gatesetup)" = 99.0.0 ] || fail "upgrade not installed"
grep -qx '<edited/>' "$root/etc/orvida/gate/ether.xml" || fail "upgrade replaced ether.xml"
grep -q 'new default' "$root/etc/orvida/gate/ether.xml.rpmnew" || fail "no ether.xml.rpmnew"
cmp "$root/etc/orvida/gate/ntp.xml" "$src/gatesetup/defaults/ntp.xml" || fail "ntp.xml changed"
[ ! -e "$root/etc/orvida/gate/ntp.xml.rpmnew" ] || fail "an unedited ntp.xml got an .rpmnew"

[ "$(machine_db)" = "$db_before" ] || fail "the machine's rpm database changed"
keep=0
echo "package checks passed"

#!/usr/bin/env bash
# Builds the Debian package of gatesetup as Debian does (dpkg-buildpackage, debhelper), judges it
# with lintian and checks its contents, then installs, upgrades, removes and purges it with the
# real dpkg over throwaway overlays of this node: the node's edited settings survive an upgrade
# that ships a changed default, with standard input closed, and purge leaves nothing behind.
# Usage: test_deb.sh BUILD_DIR
. "$(dirname "$0")/common.sh" "$1"
arch=$(dpkg --print-architecture)

if [ "${2:-}" = inside ]; then
    node_namespace
    deb=$work/out1/gatesetup_${version}_$arch.deb
    newer=$work/out2/gatesetup_99.0.0_$arch.deb
    dpkgq() { dpkg "$@" </dev/null >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg $*"; }; }

    # Installed: the defaults are placed, as the wizard demands them, and no file is a conffile
    # but the rotation rule.
    dpkgq -i "$deb"
    check_installed
    dpkg-query -W -f='${Conffiles}\n' gatesetup | awk 'NF {print $1}' >"$work/conffiles"
    echo /etc/logrotate.d/gatesetup | cmp - "$work/conffiles" || fail "conffiles: $(cat "$work/conffiles")"

    # The node edits ether.xml and lost ntp.xml; the next version ships a changed ether.xml.
    edit_node_settings
    dpkgq -i "$newer"
    [ "$(dpkg-query -W -f='${Version} ${db:Status-Status}' gatesetup)" = '99.0.0 installed' ] ||
        fail "the upgrade stopped: $(dpkg-query -W -f='${Version} ${db:Status-Status}' gatesetup)"
    check_upgraded

    # Removed: the node's settings, the rotation rule and the log stay; purged: nothing is left.
    leave_run_traces
    dpkgq -r gatesetup
    grep -qx '<edited/>' /etc/orvida/gate/ether.xml || fail "remove took the settings"
    [ -f /etc/logrotate.d/gatesetup ] && [ -f /var/log/orvida/gatesetup.log ] ||
        fail "remove took the rotation rule or the log"
    dpkgq -P gatesetup
    left=$(product_leftovers)
    [ -z "$left" ] || fail "purge left: $left"
    e2e_node_sound "after purge" "$work/node/essential"
    e2e_machine_unchanged "$work/node"
    exit 0
fi

deb=$(build_package deb "$work/out1")
[ "$(basename "$deb")" = "gatesetup_${version}_$arch.deb" ] || fail "unexpected file name $deb"

# Exactly these files, with these modes and owners.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort -k3 >"$work/contents"
cat >"$work/contents.expected" <<LIST
-rw-r--r-- root/root ./etc/logrotate.d/gatesetup
-rw-r--r-- root/root ./usr/share/applications/gatesetup.desktop
-rw-r--r-- root/root ./usr/share/doc/gatesetup/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/gatesetup/copyright
-rw-r--r-- root/root ./usr/share/gatesetup/ether.xml
-rw-r--r-- root/root ./usr/share/gatesetup/ntp.xml
-rw-r--r-- root/root ./usr/share/lintian/overrides/gatesetup
-rw-r--r-- root/root ./usr/share/man/man8/gatesetup.8.gz
-rw-r--r-- root/root ./usr/share/man/ru/man8/gatesetup.8.gz
-rw-r--r-- root/root ./usr/share/polkit-1/actions/org.orvida.gatesetup.policy
-rwxr-xr-x root/root ./usr/libexec/gatesetup/gatesetup-debcheck
-rwxr-xr-x root/root ./usr/libexec/gatesetup/gatesetup-place-defaults
-rwxr-xr-x root/root ./usr/libexec/gatesetup/gatesetup-rpmcheck
-rwxr-xr-x root/root ./usr/sbin/gatesetup
LIST
sort -k3 -o "$work/contents.expected" "$work/contents.expected"
diff -u "$work/contents.expected" "$work/contents" >&2 || fail "package contents"

# Control data: the project's version, the libraries found by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt5widgets5 libqt5xml5 libqt5core5a libc6 libapt-pkg; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "pkexec, qttranslations5-l10n" ] || fail "Recommends"

mkdir "$work/x"
dpkg-deb -x "$deb" "$work/x"
[[ $(zcat "$work/x/usr/share/doc/gatesetup/changelog.gz") == "gatesetup ($version) "* ]] ||
    fail "changelog"
check_unpacked "$work/x"
check_fortified deb

# lintian, pedantic: no tag at all but the overrides, each with its reason in debian/. Its
# temporary files go into the work folder: it leaves a database file behind in TMPDIR.
TMPDIR=$work lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" \
    >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }

finish_on_node deb "$deb"

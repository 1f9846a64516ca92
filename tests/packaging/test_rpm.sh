#!/usr/bin/env bash
# Builds the RPM of gatesetup with rpmbuild, judges it with rpmlint and checks its contents and
# header, then installs, upgrades and erases it with the real rpm over throwaway overlays of this
# node, with a database of its own: the node's edited settings survive an upgrade that ships a
# changed default, with no .rpmnew beside them, and erase leaves only the node's settings.
# Usage: test_rpm.sh BUILD_DIR
. "$(dirname "$0")/common.sh" "$1"
arch=$(uname -m)

if [ "${2:-}" = inside ]; then
    node_namespace
    rpmfile=$work/out1/gatesetup-$version-1.$arch.rpm
    newer=$work/out2/gatesetup-99.0.0-1.$arch.rpm
    # The database is empty: the node's own libraries are no packages of it.
    rpmq() { rpm --nodeps "$@" </dev/null >>"$work/rpm.log" 2>&1 || { cat "$work/rpm.log" >&2; fail "rpm $*"; }; }

    rpmq -i "$rpmfile"
    check_installed
    [ "$(rpm -qf /etc/orvida/gate/ether.xml)" = "gatesetup-$version-1.$arch" ] ||
        fail "ether.xml is not the package's"

    edit_node_settings
    rpmq -U "$newer"
    [ "$(rpm -q --qf '%{VERSION}' gatesetup)" = 99.0.0 ] || fail "the upgrade was not installed"
    check_upgraded

    # Erased: the node's settings stay, as rpm keeps edited configuration; nothing else does.
    leave_run_traces
    rpmq -e gatesetup
    grep -qx '<edited/>' /etc/orvida/gate/ether.xml || fail "erase took the settings"
    left=$(product_leftovers)
    printf '%s\n' /etc/orvida /etc/orvida/gate /etc/orvida/gate/ether.xml \
        /etc/orvida/gate/ntp.xml | diff -u - <(echo "$left") >&2 || fail "erase left more"
    e2e_machine_unchanged "$work/node"
    exit 0
fi

rpmfile=$(build_package rpm "$work/out1")
[ "$(basename "$rpmfile")" = "gatesetup-$version-1.$arch.rpm" ] || fail "unexpected file name $rpmfile"

# Contents: exactly these, with these modes and owners; the system's own folders are not ours.
rpm -qp --qf '[%{FILENAMES} %{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILEFLAGS:fflags}\n]' \
    "$rpmfile" | sed 's/ *$//' | sort >"$work/contents"
cat >"$work/contents.expected" <<'LIST'
/etc/logrotate.d/gatesetup -rw-r--r-- root/root cn
/etc/orvida drwxr-xr-x root/root
/etc/orvida/gate drwxr-xr-x root/root
/etc/orvida/gate/ether.xml -rw-r--r-- root/root cng
/etc/orvida/gate/ntp.xml -rw-r--r-- root/root cng
/usr/libexec/gatesetup drwxr-xr-x root/root
/usr/libexec/gatesetup/gatesetup-debcheck -rwxr-xr-x root/root
/usr/libexec/gatesetup/gatesetup-place-defaults -rwxr-xr-x root/root
/usr/libexec/gatesetup/gatesetup-rpmcheck -rwxr-xr-x root/root
/usr/sbin/gatesetup -rwxr-xr-x root/root
/usr/share/applications/gatesetup.desktop -rw-r--r-- root/root
/usr/share/gatesetup drwxr-xr-x root/root
/usr/share/gatesetup/ether.xml -rw-r--r-- root/root
/usr/share/gatesetup/ntp.xml -rw-r--r-- root/root
/usr/share/licenses/gatesetup drwxr-xr-x root/root
/usr/share/licenses/gatesetup/LICENSE -rw-r--r-- root/root l
/usr/share/man/man8/gatesetup.8.gz -rw-r--r-- root/root d
/usr/share/man/ru/man8/gatesetup.8.gz -rw-r--r-- root/root d
/usr/share/polkit-1/actions/org.orvida.gatesetup.policy -rw-r--r-- root/root
/var/cache/gatesetup drwx------ root/root
/var/log/orvida drwxr-x--- root/root
LIST
diff -u "$work/contents.expected" "$work/contents" >&2 || fail "package contents"

# Header: the project's version, the history of debian/changelog, logrotate and the libraries
# found by rpmbuild itself, but none of libapt-pkg, which an RPM-based node does not have.
[ "$(rpm -qp --qf '%{VERSION}' "$rpmfile")" = "$version" ] || fail "version"
[[ $(rpm -qp --qf '%{CHANGELOGNAME}' "$rpmfile") == *" - $version-1" ]] || fail "changelog"
[ "$(rpm -qp --qf '%{LICENSE}' "$rpmfile")" = LicenseRef-Proprietary ] || fail "licence"
requires=$(rpm -qp --requires "$rpmfile")
for need in logrotate 'libQt5Widgets\.so\.5' 'libQt5Xml\.so\.5' 'libQt5Core\.so\.5' 'libc\.so\.6'; do
    grep -q "^$need" <<<"$requires" || fail "Requires lacks $need: $requires"
done
grep -q 'libapt-pkg' <<<"$requires" && fail "Requires names libapt-pkg: $requires"

mkdir "$work/x"
(cd "$work/x" && rpm2cpio "$rpmfile" | cpio -idm --quiet)
check_unpacked "$work/x"
check_fortified rpm

# rpmlint: no error and no warning but the ones packaging/rpm/rpmlint.toml explains.
rpmlint -c "$src/packaging/rpm/rpmlint.toml" "$rpmfile" >"$work/rpmlint.log" 2>&1 ||
    { cat "$work/rpmlint.log" >&2; fail "rpmlint"; }
grep -q ' 0 errors, 0 warnings' "$work/rpmlint.log" || { cat "$work/rpmlint.log" >&2; fail "rpmlint"; }

finish_on_node rpm "$rpmfile"

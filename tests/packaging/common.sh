# What the package tests share; sourced with the build folder as $1.
# Gives: $build, $src (the source folder), $version (the project's), $work (a folder outside
# /tmp, which the node's namespace hides: removed when the test passes, kept and named when it
# fails), $defaults (a copy there of the delivered settings), fail MESSAGE, and the helpers
# below. Run again inside the node's namespace (inside_node), it gives the same with the work
# folder of the run that started it.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$src/tests/gatesetup/e2e_common.sh"
if [ -n "${E2E_WORK:-}" ]; then
    work=$E2E_WORK
else
    work=$(mktemp -d /var/tmp/gatesetup-packaging.XXXXXX)
    keep=1
    trap '[ $keep -eq 0 ] && rm -rf "$work" || echo "evidence kept in $work" >&2' EXIT
    # The delivered defaults, where the namespace still sees them with a checkout under /tmp.
    cp -r "$src/gatesetup/defaults" "$work/defaults"
fi
defaults=$work/defaults

# Builds the package of KIND (deb, rpm) in $work/build, incrementally after the first time, into
# OUTDIR and prints its path.
build_package() { # KIND OUTDIR
    "$src/packaging/build-package.sh" "$1" "$2" "$work/build" 2>"$2.log" ||
        { cat "$2.log" >&2; fail "building the $1 package failed"; }
}

# Makes the source copy of $work/build a later version 99.0.0 whose delivered ether.xml has
# changed, as a later release of the product might ship it.
next_version() {
    local copy=$work/build/gatesetup
    sed -i 's/^project(\([a-z]*\) VERSION [0-9.]*/project(\1 VERSION 99.0.0/' "$copy/CMakeLists.txt"
    { printf 'gatesetup (99.0.0) unstable; urgency=medium\n\n  * A changed default.\n\n'
      printf ' -- Test <test@orvida.invalid>  Sat, 19 Dec 2026 00:00:00 +0000\n\n'
      cat "$copy/debian/changelog"; } >"$copy/debian/changelog.new"
    mv "$copy/debian/changelog.new" "$copy/debian/changelog"
    printf '<!-- new default -->\n' >>"$copy/gatesetup/defaults/ether.xml"
}

# Fails unless the build of KIND (deb, rpm) just done in $work/build compiled every source with
# the checked libc calls (_FORTIFY_SOURCE). The binaries cannot show it: a call whose size the
# compiler cannot know stays unchecked, and hardening-check then finds no checked call at all.
check_fortified() { # KIND
    local log=$work/build/$1-build.log compiled
    compiled=$(grep -cE '^(cd [^&]* && )?/usr/bin/c\+\+ .* -o [^ ]*\.o -c ' "$log" || true)
    [ "$compiled" -gt 0 ] || fail "no compile line in $log"
    grep -E '^(cd [^&]* && )?/usr/bin/c\+\+ .* -o [^ ]*\.o -c ' "$log" | grep -v -e '-D_FORTIFY_SOURCE=[23]' \
        >"$work/unfortified.log" && { head -3 "$work/unfortified.log" >&2; fail "compiled without _FORTIFY_SOURCE"; }
    return 0
}

# Checks what a package unpacked in DIR brings: the delivered defaults byte for byte, the three
# programs hardened (immediate binding, stack protector, position-independent, read-only
# relocations), the menu entry valid and starting through pkexec the very program that the
# polkit policy names, the manual pages rendering without warnings and carrying the project's
# version, and the log rotation rule.
check_unpacked() { # DIR
    local dir=$1 bin exec_path
    cmp "$dir/usr/share/gatesetup/ether.xml" "$defaults/ether.xml" || fail "ether.xml"
    cmp "$dir/usr/share/gatesetup/ntp.xml" "$defaults/ntp.xml" || fail "ntp.xml"
    for bin in usr/sbin/gatesetup usr/libexec/gatesetup/gatesetup-debcheck \
               usr/libexec/gatesetup/gatesetup-rpmcheck; do
        # Fortified calls: check_fortified. Control-flow protection is no aim here.
        hardening-check --nofortify --nocfprotection "$dir/$bin" >"$work/hardening.log" 2>&1 ||
            { cat "$work/hardening.log" >&2; fail "$bin not hardened"; }
    done
    desktop-file-validate "$dir/usr/share/applications/gatesetup.desktop" >"$work/desktop.log" 2>&1
    [ ! -s "$work/desktop.log" ] || { cat "$work/desktop.log" >&2; fail "menu entry"; }
    local policy=$dir/usr/share/polkit-1/actions/org.orvida.gatesetup.policy
    xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" 2>"$work/policy.log" ||
        { cat "$work/policy.log" >&2; fail "polkit policy"; }
    grep -qx 'Exec=pkexec /usr/sbin/gatesetup config' "$dir/usr/share/applications/gatesetup.desktop" ||
        fail "the menu entry does not start configuration mode through pkexec"
    exec_path=$(sed -n 's|.*"org.freedesktop.policykit.exec.path">\(.*\)</annotate>|\1|p' "$policy")
    [ "$exec_path" = /usr/sbin/gatesetup ] && [ -x "$dir$exec_path" ] ||
        fail "the policy names $exec_path, not the packaged program"
    grep -q 'policykit.exec.allow_gui">true<' "$policy" || fail "the policy allows no window"
    grep -c '<allow_[a-z]*>auth_admin</allow_' "$policy" | grep -qx 3 ||
        fail "the policy asks no administrator's password"
    local page
    for page in usr/share/man/man8/gatesetup.8.gz usr/share/man/ru/man8/gatesetup.8.gz; do
        [ -f "$dir/$page" ] || fail "no $page"
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$dir/$page" >"$work/man.txt" \
            2>"$work/man.err" || fail "man failed on $page"
        [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warnings in $page"; }
        grep -q "^\.TH GATESETUP 8 \"[0-9-]*\" \"gatesetup $version\"" <(zcat "$dir/$page") ||
            fail "$page does not carry version $version"
    done
    check_logrotate_rule "$dir/etc/logrotate.d/gatesetup"
}

# How every package test ends: building again gives the same PACKAGE of KIND; then the later
# version (next_version) is built, and the test's part inside the node's namespace installs,
# upgrades and removes them.
finish_on_node() { # KIND PACKAGE
    local again
    cp "$2" "$work/first.$1"
    again=$(build_package "$1" "$work/out1")
    cmp "$work/first.$1" "$again" || fail "building again gave another package"
    next_version
    build_package "$1" "$work/out2" >/dev/null
    inside_node
    keep=0
    echo "package checks passed"
}
# Runs this test script again as `SCRIPT BUILD inside` in a private mount namespace, where it
# lays the node's throwaway overlays (node_namespace).
inside_node() {
    [ "$(id -u)" -eq 0 ] || fail "needs root (mount namespace, package tools)"
    E2E_WORK=$work unshare --mount bash "$0" "$build" inside || fail "the installation test failed"
}
# Inside it: private /tmp, /run and /var/log, the node's package folders and /etc as throwaway
# overlays, rpm with an empty database of its own (e2e_package_node), and none of the product's
# folders, as on a node that never had it.
node_namespace() {
    e2e_private_folders
    rm -rf "$work/node"
    e2e_package_node "$work/node"
    rm -rf /etc/orvida /var/cache/gatesetup /run/gatesetup /etc/logrotate.d/gatesetup
}
# Fails unless the settings files are in place as the wizard demands: regular files of root's,
# mode 0644, in folders of root's with mode 0755.
check_settings_modes() {
    local path
    for path in /etc/orvida /etc/orvida/gate; do
        [ "$(stat -c '%F %U %G %a' "$path")" = "directory root root 755" ] ||
            fail "$path: $(stat -c '%F %U %G %a' "$path")"
    done
    for path in /etc/orvida/gate/ether.xml /etc/orvida/gate/ntp.xml; do
        [ "$(stat -c '%F %U %G %a' "$path")" = "regular file root root 644" ] ||
            fail "$path: $(stat -c '%F %U %G %a' "$path")"
    done
}
# After the first installation: the defaults placed as the wizard demands them, and the program
# of the project's version.
check_installed() {
    cmp /etc/orvida/gate/ether.xml "$defaults/ether.xml" || fail "ether.xml not placed"
    cmp /etc/orvida/gate/ntp.xml "$defaults/ntp.xml" || fail "ntp.xml not placed"
    check_settings_modes
    [ "$(/usr/sbin/gatesetup --version)" = "gatesetup $version" ] || fail "--version"
}
# The node's own settings before an upgrade: ether.xml edited, ntp.xml lost.
edit_node_settings() {
    printf '<edited/>\n' >/etc/orvida/gate/ether.xml
    rm /etc/orvida/gate/ntp.xml
}
# After the upgrade to the package of next_version: the edit kept and nothing put beside it, the
# changed default delivered but not placed, the lost file placed again.
check_upgraded() {
    [ "$(/usr/sbin/gatesetup --version)" = "gatesetup 99.0.0" ] || fail "--version after the upgrade"
    grep -qx '<edited/>' /etc/orvida/gate/ether.xml || fail "the upgrade replaced ether.xml"
    grep -q 'new default' /usr/share/gatesetup/ether.xml || fail "the new default is not delivered"
    cmp /etc/orvida/gate/ntp.xml "$defaults/ntp.xml" ||
        fail "the missing ntp.xml was not placed"
    check_settings_modes
    [ -z "$(ls -A /etc/orvida/gate | grep -v -x -e ether.xml -e ntp.xml)" ] ||
        fail "beside the settings: $(ls -A /etc/orvida/gate)"
}
# What a run of the wizard leaves: the run log with rotated generations, package copies and the
# runtime folder.
leave_run_traces() {
    install -d -m 0750 /var/log/orvida
    touch /var/log/orvida/gatesetup.log /var/log/orvida/gatesetup.log.1 \
          /var/log/orvida/gatesetup.log.2.gz
    install -d -m 0700 /var/cache/gatesetup /var/cache/gatesetup/packages-x1y2z3
    touch /var/cache/gatesetup/packages-x1y2z3/a.deb
    install -d -m 0755 /run/gatesetup
    touch /run/gatesetup/instance.lock
}
# Prints every path of the product left on the node: in the overlays' upper layers (whatever
# was written over the node's /etc, /usr, /var/lib, /var/cache, ...) and on the private /run and
# /var/log.
product_leftovers() {
    local line top
    { find "$work/node/overlays" -path '*/up/*' -printf '%P\n' | while read -r line; do
          top=${line%%/up/*}
          echo "${top//_//}/${line#*/up/}"
      done
      find /run /var/log -mindepth 1; } | grep -e orvida -e gatesetup | sort || true
}

# Checks an installed rotation rule of the run log: logrotate reads it without a complaint, and a
# copy of it that points to a log in a folder of ours rotates a log past 1 MiB into a first
# generation left uncompressed (a run may still be writing to it), leaves an empty log of mode
# 0640, and compresses that generation at the next rotation.
check_logrotate_rule() { # RULE
    command -v logrotate >/dev/null || fail "logrotate is missing (scripts/deps.sh test)"
    logrotate --debug --state "$work/logrotate.state" "$1" >"$work/logrotate-debug.log" 2>&1 ||
        { cat "$work/logrotate-debug.log" >&2; fail "logrotate --debug refused the rule"; }
    ! grep -qi 'error' "$work/logrotate-debug.log" ||
        { cat "$work/logrotate-debug.log" >&2; fail "logrotate --debug complained"; }
    local logs="$work/rotated-logs"
    rm -rf "$logs"
    mkdir -m 0750 "$logs"
    sed "s|/var/log/orvida/gatesetup.log|$logs/gatesetup.log|" "$1" >"$work/rule"
    head -c 1100000 /dev/zero | tr '\0' x >"$logs/gatesetup.log"
    chmod 0640 "$logs/gatesetup.log"
    logrotate --state "$work/logrotate.state" "$work/rule" >"$work/logrotate.log" 2>&1 ||
        { cat "$work/logrotate.log" >&2; fail "logrotate failed on a full log"; }
    [ -f "$logs/gatesetup.log.1" ] || { ls -l "$logs" >&2; fail "the full log was not rotated"; }
    [ ! -s "$logs/gatesetup.log" ] && [ "$(stat -c %a "$logs/gatesetup.log")" = 640 ] ||
        fail "no empty 0640 log after the rotation"
    head -c 1100000 /dev/zero | tr '\0' y >"$logs/gatesetup.log"
    logrotate --state "$work/logrotate.state" "$work/rule" >>"$work/logrotate.log" 2>&1 ||
        { cat "$work/logrotate.log" >&2; fail "logrotate failed on the second full log"; }
    [ -f "$logs/gatesetup.log.2.gz" ] && [ -f "$logs/gatesetup.log.1" ] ||
        { ls -l "$logs" >&2; fail "the second rotation did not compress the first generation"; }
}

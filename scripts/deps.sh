#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that a purpose needs and that are missing.
# Usage: scripts/deps.sh run|test|bench|package|fuzz ...
set -euo pipefail

want=()
for purpose in "$@"; do
    case "$purpose" in
    run)
        # libapt-pkg-dev, librpm-dev and pkg-config: the package checkers of package mode.
        want+=(cmake g++ make qtbase5-dev qtbase5-dev-tools libqt5xml5 qttranslations5-l10n
               fonts-dejavu-core pkg-config libapt-pkg-dev librpm-dev)
        ;;
    test)
        want+=(cmake g++ make qtbase5-dev qtbase5-dev-tools libqt5xml5 qttranslations5-l10n
               fonts-dejavu-core libgtest-dev googletest xvfb xdotool x11-utils util-linux
               dpkg-dev file rpm cpio fakeroot man-db groff-base pkg-config libapt-pkg-dev
               librpm-dev acl attr strace logrotate)
        # The network test unpacks ifupdown's package (fetched by apt-get, never installed) and
        # brings its stand-in links up with iproute2; it renders the interfaces with python3.
        want+=(iproute2 python3)
        # trecdef's locale test builds the locales it runs under with localedef
        want+=(locales)
        # The package tests build both packages and judge them as the distributions do:
        # lintian and rpmlint, hardening-check (devscripts), desktop-file-validate, xmllint with
        # polkit's policy DTD (polkitd).
        want+=(debhelper lintian rpmlint devscripts desktop-file-utils libxml2-utils polkitd)
        ;;
    package)
        # debhelper and dpkg-buildpackage make the .deb, rpmbuild (in rpm) the .rpm.
        want+=(cmake g++ make qtbase5-dev qtbase5-dev-tools libqt5xml5 dpkg-dev debhelper file rpm
               pkg-config libapt-pkg-dev librpm-dev)
        ;;
    fuzz)
        # The fuzz build configures the whole of gatesetup, its package checkers too.
        want+=(cmake make qtbase5-dev qtbase5-dev-tools libqt5xml5 clang libfuzzer-14-dev
               libclang-rt-14-dev pkg-config libapt-pkg-dev librpm-dev)
        ;;
    bench)
        want+=(cmake g++ make qtbase5-dev qtbase5-dev-tools libqt5xml5 libbenchmark-dev
               fonts-dejavu-core python3 pkg-config libapt-pkg-dev librpm-dev)
        ;;
    *)
        echo "deps.sh: unknown purpose '$purpose' (run, test, bench, package, fuzz)" >&2
        exit 2
        ;;
    esac
done

missing=()
for pkg in $(printf '%s\n' "${want[@]}" | sort -u); do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Builds one package of gatesetup as its distribution builds it: the .deb with dpkg-buildpackage
# and debhelper (debian/), the .rpm with rpmbuild (packaging/rpm/gatesetup.spec.in). Both build
# from a copy of the checkout in WORKDIR, as dpkg-buildpackage writes beside the tree it builds.
# Only the package file goes to OUTDIR; its path is printed.
# WORKDIR defaults to a temporary folder that is removed; a given one is kept, and a second build
# in it is incremental (the tests build an upgrade so).
# Usage: packaging/build-package.sh deb|rpm OUTDIR [WORKDIR]
set -euo pipefail
kind=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)
checkout=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 2 ]; then
    work=$(mkdir -p "$3" && cd "$3" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/gatesetup-package.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
src=$work/gatesetup

if [ ! -d "$src" ]; then
    mkdir "$src"
    if git -C "$checkout" rev-parse --git-dir >/dev/null 2>&1; then
        # What the checkout holds, tracked or new, without build folders or what git ignores.
        git -C "$checkout" ls-files -z --cached --others --exclude-standard |
            tar -C "$checkout" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$src" -xf -
    else
        cp -a "$checkout/." "$src"
    fi
fi
cd "$src"

# The one version is the project's; the changelog's newest entry must name it.
version=$(sed -n 's/^project([a-z]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
logged=$(sed -n '1s/^gatesetup (\([^)]*\)).*/\1/p' debian/changelog)
[ -n "$version" ] && [ "$version" = "$logged" ] ||
    { echo "build-package.sh: debian/changelog names $logged, the project $version" >&2; exit 1; }
# Time stamps in the packages are the changelog's, as dpkg-buildpackage takes them.
SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -1)" +%s)
export SOURCE_DATE_EPOCH

case "$kind" in
deb)
    # A second build in the same folder goes on from the first (-nc: no clean), but runs every
    # step again: without dh's records of what is done it would pack the first build's files.
    rm -f debian/debhelper-build-stamp debian/*.debhelper.log
    dpkg-buildpackage -b -us -uc -nc -j"$(nproc)" >"$work/deb-build.log" 2>&1 ||
        { tail -50 "$work/deb-build.log" >&2; exit 1; }
    package=$(ls "$work"/gatesetup_"$version"_*.deb)
    ;;
rpm)
    # The %changelog in rpm's form, from debian/changelog.
    awk '/^gatesetup \(/ { v = substr($2, 2, length($2) - 2) }
         /^  \* /        { items = items "- " substr($0, 5) "\n" }
         /^    /         { items = items "  " substr($0, 5) "\n" }
         /^ -- /         { split($0, p, ">  "); who = substr(p[1], 5) ">"
                           split(p[2], d, /[ ,]+/)
                           printf "* %s %s %s %s %s - %s-1\n%s\n", d[1], d[3], d[2], d[4], who, v, items
                           items = "" }' debian/changelog >"$work/changelog"
    sed "s/@VERSION@/$version/" packaging/rpm/gatesetup.spec.in | cat - "$work/changelog" \
        >"$work/gatesetup.spec"
    # rpm's macros on Fedora and its kin carry the distribution's hardened flags. rpm on Debian has
    # bare -O2 -g: the flags of this build machine come from dpkg-buildflags instead, and the
    # build's needs are Debian packages (scripts/deps.sh), which rpm's own database does not hold.
    flags=()
    if [ -z "$(rpm --eval '%{?build_ldflags}')" ] && command -v dpkg-buildflags >/dev/null; then
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        flags=(--nodeps
               --define "optflags $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
               --define "build_ldflags $(dpkg-buildflags --get LDFLAGS)")
    fi
    rpmbuild -bb --build-in-place --define "_topdir $work/rpmbuild" \
        --define "_smp_mflags -j$(nproc)" "${flags[@]}" "$work/gatesetup.spec" \
        >"$work/rpm-build.log" 2>&1 || { tail -50 "$work/rpm-build.log" >&2; exit 1; }
    package=$(ls "$work"/rpmbuild/RPMS/*/gatesetup-"$version"-1.*.rpm)
    ;;
*)
    echo "build-package.sh: unknown kind '$kind' (deb, rpm)" >&2
    exit 2
    ;;
esac
mv -f "$package" "$out/"
echo "$out/$(basename "$package")"

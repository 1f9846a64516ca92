#!/usr/bin/env bash
# Builds the packages of gatesetup into dist/: a .deb for Debian-based nodes and an .rpm for
# RPM-based ones, each as its distribution builds it (packaging/build-package.sh), and nothing
# else there. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
mkdir -p dist
rm -f dist/gatesetup_*.deb dist/gatesetup-*.rpm
for kind in deb rpm; do
    packaging/build-package.sh "$kind" dist
done
ls -l dist

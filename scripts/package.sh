#!/usr/bin/env bash
# Builds the packages of gatesetup into dist/: a .deb for Debian-based nodes and an .rpm for
# RPM-based ones. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
build=${BUILD_DIR:-build-package}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" -j"$(nproc)"
cpack --config "$build/CPackConfig.cmake" -B "$PWD/dist"
ls -l dist/gatesetup_*.deb dist/gatesetup-*.rpm

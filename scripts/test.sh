#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test fuzz
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
# Each fuzz target for a few seconds, so that a broken property fails the run (fuzz/README.md).
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz} fuzz/run.sh "${FUZZ_SECONDS:-10}"

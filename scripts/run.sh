#!/usr/bin/env bash
# Builds the wizard and starts it in configuration mode. Installs what it needs first, and puts
# the delivered default settings files into /etc/orvida/gate/ where they are missing, as the
# packages do (an existing file is never overwritten: it holds the operator's configuration).
# Nothing is written on the machine without a display to start the wizard on.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: DISPLAY is not set; gatesetup is a graphical program, start it from a desktop" \
         "session (or over ssh -X)" >&2
    exit 1
fi

scripts/deps.sh run

build=${BUILD_DIR:-build-run}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target gatesetup

# The wizard runs as root; so does the step below when we are not.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo --preserve-env=DISPLAY,XAUTHORITY,QT_QPA_PLATFORM)
export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}

"${sudo[@]}" packaging/gatesetup-place-defaults gatesetup/defaults /etc/orvida/gate
exec "${sudo[@]}" "$build/gatesetup/gatesetup" config

#!/usr/bin/env bash
# Builds the wizard and starts it in configuration mode. Installs what it needs first, and puts
# the delivered default settings files into /etc/orvida/gate/ where they are missing (an existing
# file is never overwritten: it holds the operator's configuration).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run

build=${BUILD_DIR:-build-run}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target gatesetup

# The wizard runs as root; so do the steps below when we are not.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo --preserve-env=DISPLAY,XAUTHORITY,QT_QPA_PLATFORM)
export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}

"${sudo[@]}" install -d -m 0755 /etc/orvida /etc/orvida/gate
for name in ether.xml ntp.xml; do
    target=/etc/orvida/gate/$name
    if [ -e "$target" ] || [ -L "$target" ]; then
        echo "run.sh: keeping the existing $target" >&2
    else
        "${sudo[@]}" install -m 0644 "gatesetup/defaults/$name" "$target"
        echo "run.sh: placed the delivered $target" >&2
    fi
done

if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: DISPLAY is not set; gatesetup is a graphical program, start it from a desktop" \
         "session (or over ssh -X)" >&2
    exit 1
fi

exec "${sudo[@]}" "$build/gatesetup/gatesetup" config

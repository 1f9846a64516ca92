#!/usr/bin/env bash
# Runs COMMAND... in a private mount namespace over throwaway overlays of this node's package
# databases and of what packages write (see e2e_package_overlays), so that a test can let the
# real apt-get, dpkg and rpm install over a copy of the node. As root.
#
# Usage: in_package_overlays.sh COMMAND [ARG...]
set -euo pipefail
if [ -z "${IN_PACKAGE_OVERLAYS:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "in_package_overlays: needs root" >&2; exit 77; }
    upper=$(mktemp -d "${TMPDIR:-/tmp}/gatesetup-overlays.XXXXXX")
    status=0
    IN_PACKAGE_OVERLAYS=$upper unshare --mount bash "$0" "$@" || status=$?
    rmdir "$upper"
    exit "$status"
fi
fail() { echo "in_package_overlays: $*" >&2; exit 1; }
. "$(dirname "$(realpath "$0")")/../e2e_common.sh"
mount --make-rprivate /
e2e_package_overlays "$IN_PACKAGE_OVERLAYS"
exec "$@"

#!/usr/bin/env bash
# Builds camd and runs it in a fresh device root, in a network namespace of its
# own, until Ctrl-C. The device root is kept (its path is printed) so its files
# and logs can be looked at afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target camd

root=${CAMD_ROOT:-$(mktemp -d /tmp/camd-run.XXXXXX)}
CAMD_BINARY_DIR="$top/build" "$top/platform/host/rootfs/populate.sh" "$root"
echo "device root: $root"
export CAMD_ROOT="$root"
export PATH="$top/platform/host/bin:$PATH"

# Broadcasts and discovery must never leave the machine: camd gets its own
# network namespace with only the loopback interface up.
exec unshare -n -- bash -c 'ip link set lo up; exec "$0"' "$top/build/bin/camd"

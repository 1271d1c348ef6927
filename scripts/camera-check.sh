#!/usr/bin/env bash
# The camera-target check: every product source compiled for the camera's
# processor (32-bit little-endian MIPS, cmake/mipsel-linux-gnu.cmake), then the
# layout of every record that crosses a boundary checked on that processor
# under qemu-user. Nothing is linked but the layout check.
# Usage: scripts/camera-check.sh [build folder, default build-camera]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-camera}
"$top/scripts/setup.sh"

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMD_PLATFORM=camera \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mipsel-linux-gnu.cmake" >/dev/null
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure

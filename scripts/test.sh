#!/usr/bin/env bash
# Builds everything and runs every test: first the camera-target check (every
# product source compiled for the camera, record layouts checked under
# qemu-user), then the normal build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/test.sh [ctest arguments, e.g. -L unit or -R ring]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"

jobs=$(nproc)
# Tests that wait real seconds sleep most of the time: run more of them than cores.
test_jobs=$(( jobs * 3 ))

run_suite() {
  local dir=$1; shift
  local flags=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $flags >/dev/null
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" -j "$test_jobs" --output-on-failure --timeout 300 "$@"
}

if [ -z "${CAMD_SKIP_CAMERA:-}" ]; then
  "$top/scripts/camera-check.sh" "$top/build-camera"
fi
run_suite "$top/build" "" "$@"
if [ -z "${CAMD_SKIP_SANITIZE:-}" ]; then
  run_suite "$top/build-sanitize" "-DCAMD_SANITIZE=ON -DCAMD_BENCH=OFF" "$@"
fi

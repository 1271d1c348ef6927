#!/usr/bin/env bash
# Builds everything and runs the tests: first the camera-target check (every
# product source compiled for the camera, record layouts checked under
# qemu-user), then the normal build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/suite.sh says which tests each pass
# runs). Both passes run even when the first fails.
# Usage: scripts/test.sh [ctest arguments, e.g. -L unit or -R ring]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"
# shellcheck source=suite.sh
. "$top/scripts/suite.sh"

if [ -z "${CAMD_SKIP_CAMERA:-}" ]; then
  "$top/scripts/camera-check.sh" "$top/build-camera"
fi
status=0
build_pass "$top/build"
test_pass "$top/build" normal "$@" || status=1
if [ -z "${CAMD_SKIP_SANITIZE:-}" ]; then
  build_pass "$top/build-sanitize" -DCAMD_SANITIZE=ON -DCAMD_BENCH=OFF
  test_pass "$top/build-sanitize" sanitize "$@" || status=1
fi
exit $status

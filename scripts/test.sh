#!/usr/bin/env bash
# Builds everything and runs the tests: the normal build and its pass, then
# under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/suite.sh says
# which tests each pass runs), and the camera-target check (every product
# source compiled for the camera, record layouts checked under qemu-user).
# Both passes run even when the first fails.
#
# Most tests wait on real time rather than compute, so the builds that come
# later run beside a pass at the lowest priority: the sanitizer build beside
# the normal pass, the camera check beside the sanitizer pass. They take the
# processor time the tests leave idle and give it back whenever a test wants
# it. Their output goes to a log in the build folder, shown when they fail.
# Usage: scripts/test.sh [ctest arguments, e.g. -L unit or -R ring]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export top  # scripts/suite.sh needs it, also in the background jobs
cd "$top"
"$top/scripts/setup.sh"
# shellcheck source=suite.sh
. "$top/scripts/suite.sh"

# beside LOG COMMAND...: runs the command at the lowest priority in the
# background, its output into LOG.
beside() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  nice -n 19 "$@" >"$log" 2>&1 &
}

# finish PID LOG WHAT: waits for a background job and says how it ended; on
# failure shows the end of its log.
finish() {
  local rc=0
  wait "$1" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "$3 failed (status $rc), the end of $2:" >&2
    tail -n 200 "$2" >&2
  else
    echo "$3 passed (log in $2)"
  fi
  return "$rc"
}

status=0
build_pass "$top/build"
if [ -n "${CAMD_SKIP_SANITIZE:-}" ]; then
  test_pass "$top/build" normal "$@" || status=1
  if [ -z "${CAMD_SKIP_CAMERA:-}" ]; then
    "$top/scripts/camera-check.sh" "$top/build-camera" || status=1
  fi
  exit $status
fi

beside "$top/build-sanitize/build.log" bash -c '. "$0"; build_sanitize_pass "$1"' "$top/scripts/suite.sh" \
  "$top/build-sanitize"
sanitize=$!
test_pass "$top/build" normal "$@" || status=1
built=1
finish "$sanitize" "$top/build-sanitize/build.log" "the sanitizer build" || built=0
camera=
if [ -z "${CAMD_SKIP_CAMERA:-}" ]; then
  beside "$top/build-camera/check.log" "$top/scripts/camera-check.sh" "$top/build-camera"
  camera=$!
fi
if [ "$built" = 1 ]; then
  test_pass "$top/build-sanitize" sanitize "$@" || status=1
else
  status=1
fi
if [ -n "$camera" ]; then
  finish "$camera" "$top/build-camera/check.log" "the camera check" || status=1
fi
exit $status

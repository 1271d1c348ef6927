#!/usr/bin/env bash
# Runs the whole suite as on a busy two-core machine: the normal and the
# sanitizer pass of scripts/test.sh pinned to two cores (taskset), with a CPU
# load of the same size beside them on those cores (one busy loop per core).
# Builds first, unpinned. Prints the wall time of each pass and every failing
# test by name; exits non-zero when any test failed.
# Usage: scripts/test-under-load.sh [-n runs] [ctest arguments]
#   CAMD_LOAD_CPUS   cores to pin to (default 0,1)
#   CAMD_BUILD_JOBS  build jobs (default: all cores)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=1
if [ "${1:-}" = -n ]; then
  runs=${2:?-n needs a number}
  shift 2
fi
cpus=${CAMD_LOAD_CPUS:-0,1}
"$top/scripts/setup.sh"
# shellcheck source=suite.sh
. "$top/scripts/suite.sh"

build_pass "$top/build"
build_sanitize_pass "$top/build-sanitize"

hogs=()
stop_hogs() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  hogs=()
}
trap stop_hogs EXIT
IFS=, read -ra cpu_list <<<"$cpus"
for cpu in "${cpu_list[@]}"; do
  taskset -c "$cpu" sh -c 'while :; do :; done' &
  hogs+=($!)
done

logs="$top/build/load-runs"
mkdir -p "$logs"
summary=()
failed=0
for run in $(seq "$runs"); do
  for kind in normal sanitize; do
    dir="$top/build"
    [ "$kind" = sanitize ] && dir="$top/build-sanitize"
    log="$logs/run$run-$kind.log"
    start=$(date +%s)
    rc=0
    taskset -c "$cpus" bash -c '. "$0"; test_pass "$@"' "$top/scripts/suite.sh" "$dir" "$kind" "$@" \
      >"$log" 2>&1 || rc=$?
    secs=$(($(date +%s) - start))
    names=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p')
    count=0
    [ -n "$names" ] && count=$(wc -l <<<"$names")
    [ "$rc" -ne 0 ] && [ "$count" -eq 0 ] && count=1 && names="(ctest ended with status $rc, see $log)"
    line=$(printf 'run %s %-8s %4dm%02ds  %d failed' "$run" "$kind" $((secs / 60)) $((secs % 60)) "$count")
    echo "$line"
    summary+=("$line")
    if [ "$count" -gt 0 ]; then
      failed=1
      sed 's/^/    /' <<<"$names"
    fi
  done
done
echo
echo "Under load on cores $cpus (logs in $logs):"
printf '  %s\n' "${summary[@]}"
exit $failed

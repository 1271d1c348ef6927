#!/usr/bin/env bash
# CPU of camd with its on-screen display on (the default: time text redrawn
# twice a second on both streams) against camd with the time text and logo
# off, both running at the same time on their default streams and measured
# over the same window after their start-up. Prints both figures (CPU seconds
# per second) and their ratio (goal: at most 1.10).
#
# Usage: bench/osd/camd_osd_cpu.sh [WARM_UP_SECONDS [WINDOW_SECONDS]]
# (default 15 and 30). Needs a build (build/bin/camd) and root for camd's
# network namespace, as scripts/run.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${CAMD_BIN_DIR:-$top/build/bin}
warm=${1:-15}
window=${2:-30}
hz=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/camd-osd-cpu.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do
    if kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  [ -n "${CAMD_KEEP_ROOT:-}" ] && echo "kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

fresh_root() {
  local root=$work/$1
  mkdir -p "$root"
  CAMD_BINARY_DIR="$top/build" "$top/platform/host/rootfs/populate.sh" "$root" >/dev/null
  echo "$root"
}

# utime + stime of a process, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start_camd() {
  CAMD_ROOT=$1 PATH="$top/platform/host/bin:$PATH" \
    unshare -n -- bash -c 'ip link set lo up; exec "$0"' "$bin/camd" >"$1.out" 2>&1 &
  pids+=($!)
}

on_root=$(fresh_root on)
off_root=$(fresh_root off)
# Keys a file leaves out keep their defaults: only the OSD items change.
mkdir -p "$off_root/mnt/config/json"
cat >"$off_root/mnt/config/json/camera.json" <<'JSON'
{"osd_info": {"time": [{"enable": 0}, {"enable": 0}], "logo": [{"enable": 0}, {"enable": 0}]}}
JSON
start_camd "$on_root"
start_camd "$off_root"
on=${pids[0]}
off=${pids[1]}
sleep "$warm"
a0=$(ticks "$on")
b0=$(ticks "$off")
sleep "$window"
a1=$(ticks "$on")
b1=$(ticks "$off")
awk -v a0="$a0" -v a1="$a1" -v b0="$b0" -v b1="$b1" -v hz="$hz" -v w="$window" 'BEGIN {
  on = (a1 - a0) / hz / w; off = (b1 - b0) / hz / w
  printf "camd, OSD on:  %.3f CPU-s per second\n", on
  printf "camd, OSD off: %.3f CPU-s per second\n", off
  printf "ratio on / off: %.3f (goal <= 1.10)\n", off > 0 ? on / off : 0
}'

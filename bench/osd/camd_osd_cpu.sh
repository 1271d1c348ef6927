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

bench_name=camd-osd-cpu
# shellcheck source=../support/camd_cpu_run.sh
. "$top/bench/support/camd_cpu_run.sh"

on_root=$(fresh_root on)
off_root=$(fresh_root off)
# Keys a file leaves out keep their defaults: only the OSD items change.
mkdir -p "$off_root/mnt/config/json"
cat >"$off_root/mnt/config/json/camera.json" <<'JSON'
{"osd_info": {"time": [{"enable": 0}, {"enable": 0}], "logo": [{"enable": 0}, {"enable": 0}]}}
JSON
start_camd "$on_root" "$on_root.out"
on=$camd_pid
start_camd "$off_root" "$off_root.out"
off=$camd_pid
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
  printf "ratio on / off: %.3f (goal <= 1.10)\n", (off > 0 ? on / off : 0)
}'

#!/usr/bin/env bash
# CPU of camd streaming its default settings against a bare encode of the same
# streams with the same encoder settings (bare_encode), both running at the
# same time and measured over the same window after their start-up. Prints
# both figures (CPU seconds per second) with the frame rates each delivered,
# the ratio camd / bare of the CPU per encoded pixel (so that a loaded machine,
# on which either falls behind its rates, does not skew it; at full rates it
# is the ratio of the CPU figures), and per thread of camd its CPU and its
# voluntary wake-ups (context switches) a second. The bare encode includes the
# JPEG snapshot channel: camd keeps it receiving the sub stream's pictures all
# the time, so it is one of the streams the camera encodes.
#
# The recorder is attached: the recorder simulator runs beside camd in its
# network namespace, paired with it as on the run command, so camd's figure
# includes streaming to the recorder over the simulated RF air (the RF library,
# the vantrx driver and the host's chip model, all inside camd's process). The
# recorder's summary (frames received and lost) is printed at the end, and
# camd's figure split by part: media, the host's chip model and air, the
# driver's work queue, the host kernel's other threads and camd's own tasks.
# Goal: the ratio at most 1.05.
#
# Usage: bench/camera_video/camd_cpu.sh [WARM_UP_SECONDS [WINDOW_SECONDS]]
# (default 15 and 30). Needs a build (build/bin/camd, build/bin/bare_encode,
# build/bin/recorder_sim) and root for camd's network namespace, as
# scripts/run.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${CAMD_BIN_DIR:-$top/build/bin}
warm=${1:-15}
window=${2:-30}
hz=$(getconf CLK_TCK)

bench_name=camd-cpu
# shellcheck source=../support/camd_cpu_run.sh
. "$top/bench/support/camd_cpu_run.sh"

# Per thread: "tid name ticks voluntary_switches" (one awk for all threads, so
# that a sample takes little time).
threads() {
  awk '
    { n = split(FILENAME, p, "/"); tid = p[5] }
    FILENAME ~ /\/comm$/ { name[tid] = $0; gsub(/ /, "_", name[tid]); next }
    FILENAME ~ /\/stat$/ { sub(/^.*\) /, ""); split($0, f, " "); ticks[tid] = f[12] + f[13]; next }
    /^voluntary_ctxt_switches/ { vol[tid] = $2 }
    END { for (t in name) print t, name[t], ticks[t], vol[t] }
  ' /proc/"$1"/task/*/comm /proc/"$1"/task/*/stat /proc/"$1"/task/*/status 2>/dev/null | sort -n
}

# Both run at the same time, so that both see the same load of the machine,
# and are measured over the same window.
camd_root=$(fresh_root camd)
bare_root=$(fresh_root bare)
start_camd_recorded "$camd_root" "$work/camd.out"
pid=$camd_pid
CAMD_ROOT=$bare_root "$bin/bare_encode" $((warm + window + 30)) >"$work/bare.out" 2>"$work/bare.sizes" &
bare=$!
bench_track "$bare"
sleep "$warm"
c0=$(ticks "$pid")
b0=$(ticks "$bare")
p0=$(tail -n 1 "$work/bare.out")
threads "$pid" >"$work/t0"
sleep "$window"
c1=$(ticks "$pid")
b1=$(ticks "$bare")
p1=$(tail -n 1 "$work/bare.out")
threads "$pid" >"$work/t1"
kill -TERM "$pid" "$bare" "$recorder_pid"
wait "$pid" 2>/dev/null || true
wait "$bare" 2>/dev/null || true
for _ in $(seq 50); do
  kill -0 "$recorder_pid" 2>/dev/null || break
  sleep 0.1
done
camd_cpu=$(awk -v a="$c0" -v b="$c1" -v hz="$hz" -v w="$window" 'BEGIN{printf "%.3f", (b - a) / hz / w}')
bare_cpu=$(awk -v a="$b0" -v b="$b1" -v hz="$hz" -v w="$window" 'BEGIN{printf "%.3f", (b - a) / hz / w}')
# Delivered rates: camd's stream tasks print theirs every 2 s; bare_encode
# its counts every second with the time they were taken at.
camd_fps=$(grep -a -o 'streamNum\[[01]\]:FPS: [0-9.]*' "$work/camd.out" | tail -n $((window / 2 * 2)) |
  awk -F'[][ ]' '{s[$2] += $4; n[$2]++} END {printf "%.2f %.2f", s[0] / n[0], s[1] / n[1]}')
bare_fps=$(awk -v a="$p0" -v b="$p1" \
  'BEGIN{split(a, x, " "); split(b, y, " "); t = (y[2] - x[2]) / 1000; printf "%.2f %.2f", (y[3] - x[3]) / t, (y[4] - x[4]) / t}')
# Pixels of each stream: camd's default sizes, which bare_encode encodes too.
read -r w0 h0 w1 h1 < <(grep -a '^size ' "$work/bare.sizes" | cut -d' ' -f2 | tr 'x\n' '  ') || true

echo "camd:        $camd_cpu CPU-s per second, main $(echo $camd_fps | cut -d' ' -f1) fps, sub $(echo $camd_fps | cut -d' ' -f2) fps"
echo "bare encode: $bare_cpu CPU-s per second, main $(echo $bare_fps | cut -d' ' -f1) fps, sub $(echo $bare_fps | cut -d' ' -f2) fps"
awk -v c="$camd_cpu" -v b="$bare_cpu" -v cf="$camd_fps" -v bf="$bare_fps" -v w0="$w0" -v h0="$h0" -v w1="$w1" -v h1="$h1" '
  BEGIN {
    split(cf, x, " "); split(bf, y, " ")
    cp = x[1] * w0 * h0 + x[2] * w1 * h1; bp = y[1] * w0 * h0 + y[2] * w1 * h1
    printf "ratio camd / bare encode (CPU per encoded pixel): %.3f (goal <= 1.05)\n", (c / cp) / (b / bp)
  }'
echo "recorder attached: $(grep -a -o 'recorder: .*' "$work/recorder/recorder.out" | tail -n 1)"
echo
echo "camd threads over the window: CPU %, voluntary wake-ups a second"
join "$work/t0" "$work/t1" >"$work/t"
awk -v hz="$hz" -v w="$window" \
  '{printf "  %-7s %-16s %6.1f%% %8.1f/s\n", $1, $2, ($6 - $3) / hz / w * 100, ($7 - $4) / w}' "$work/t"
# The same by part. The host's chip model and air stand in for the
# transceiver, which costs the camera no CPU; the driver's work queue runs the
# driver and, inside its SPI transfers, the chip model's side of them.
echo
echo "camd's figure by part: CPU %, voluntary wake-ups a second"
awk -v hz="$hz" -v w="$window" '
  {
    part = "camd tasks (the rest)"
    if ($2 ~ /^imp_/) part = "media (sensor, encoders)"
    else if ($2 == "radio_slots" || $2 == "air_link") part = "transceiver and air (host)"
    else if ($2 ~ /^vantrx_workqueu/) part = "driver work queue"
    else if ($2 == "irq" || $2 == "dma_engine" || $2 == "ktimers" || $2 ~ /^proc:/) part = "host kernel threads"
    cpu[part] += ($6 - $3) / hz / w * 100; wake[part] += ($7 - $4) / w
  }
  END { for (p in cpu) printf "  %-28s %6.1f%% %8.1f/s\n", p, cpu[p], wake[p] }' "$work/t" | sort

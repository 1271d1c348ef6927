# Shared by the benchmarks that measure a running camd's CPU (sourced; needs
# $top, the project folder, and $bin, the build's programs). Gives a work
# folder ($work, removed at exit unless CAMD_KEEP_ROOT is set), fresh device
# roots in it, the CPU ticks of a process, and camd started in a network
# namespace of its own, as scripts/run.sh does. Processes handed to
# bench_track are ended at exit.

bench_pids=()
work=$(mktemp -d "/tmp/${bench_name:-camd-bench}.XXXXXX")

bench_track() { bench_pids+=("$1"); }

bench_cleanup() {
  local p
  for p in "${bench_pids[@]}"; do
    if kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  [ -n "${CAMD_KEEP_ROOT:-}" ] && echo "kept: $work" || rm -rf "$work"
}
trap bench_cleanup EXIT

fresh_root() {
  local root=$work/$1
  mkdir -p "$root"
  CAMD_BINARY_DIR="$top/build" "$top/platform/host/rootfs/populate.sh" "$root" >/dev/null
  echo "$root"
}

# utime + stime of a process, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# start_camd ROOT OUTPUT: camd in the background on ROOT, its output into
# OUTPUT; its process id in $camd_pid (unshare execs the shell, which execs
# camd, so it is camd's own).
start_camd() {
  CAMD_ROOT=$1 PATH="$top/platform/host/bin:$PATH" \
    unshare -n -- bash -c 'ip link set lo up; exec "$0"' "$bin/camd" >"$2" 2>&1 &
  camd_pid=$!
  bench_track "$camd_pid"
}

# start_camd_recorded ROOT OUTPUT: as start_camd, with the recorder simulator
# beside camd in the same network namespace, paired with it through app.json
# as scripts/run.sh pairs them, so that camd streams its video and audio over
# the simulated RF air as it does on the run command. The recorder's folder is
# $work/recorder (its output in recorder.out there); its process id in
# $recorder_pid. AIR_LOSS (default 0) is the loss of both ends of the air.
start_camd_recorded() {
  local root=$1 rec=$work/recorder master_id=0xb0b0001 camera_id=0xc0a0001
  mkdir -p "$rec" "$root/etc/vantrx" "$root/mnt/config/json"
  printf '{"app_param":{"masterId":"%s","slaveId":"%s"}}\n' "$master_id" "$camera_id" \
    >"$root/mnt/config/json/app.json"
  printf 'port=47001\npeer_port=47002\nloss=%s\nseed=7\n' "${AIR_LOSS:-0}" >"$root/etc/vantrx/air.conf"
  rm -f "$rec/pid"
  CAMD_ROOT=$1 PATH="$top/platform/host/bin:$PATH" REC_ROOT=$rec \
    unshare -n -- bash -c '
      ip link set lo up
      CAMD_ROOT=$REC_ROOT "$1" --id "$2" --station "$3" --events "$REC_ROOT/events.log" \
        port=47002 peer_port=47001 loss="$4" seed=11 </dev/null >"$REC_ROOT/recorder.out" 2>&1 &
      echo $! >"$REC_ROOT/pid"
      exec "$0"' "$bin/camd" "$bin/recorder_sim" "$master_id" "$camera_id" "${AIR_LOSS:-0}" >"$2" 2>&1 &
  camd_pid=$!
  bench_track "$camd_pid"
  local i
  for i in $(seq 50); do
    [ -s "$rec/pid" ] && break
    sleep 0.1
  done
  recorder_pid=$(cat "$rec/pid")
  bench_track "$recorder_pid"
}

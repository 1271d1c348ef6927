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

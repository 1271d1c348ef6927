#!/usr/bin/env bash
# Builds camd and the recorder simulator and runs them, each in a fresh device
# root, in the camera's network namespace, until Ctrl-C. The camera is paired
# with the recorder through app.json and streams its video and audio over the
# simulated RF air; the recorder writes them into a Matroska file (its path is
# printed; ffprobe and ffplay open it once the run is stopped). The device
# roots are kept so their files and logs can be looked at afterwards.
#
# The recorder: its progress, log-ins and the camera's reports go to
# recorder-N.log beside the recording (one file of each per boot of the
# camera), the event log to events.log; commands go to its control pipe, e.g.
#   echo reset > RECORDER/control          (a "RESET" heartbeat: the camera reboots)
#   echo "heartbeat off" > RECORDER/control (silence: the camera reboots after ~21 s)
#   echo off > RECORDER/control            (the recorder leaves the air; "on" is back)
#   echo "video hd middle half" > RECORDER/control (echo help: all commands in the log)
# CAMD_RECORDER_SCRIPT=FILE runs a script of these commands at each start of
# the recorder ("sleep S" and "wait login" pace it; docs/air.md).
#
# The camera sits on a wired LAN made by platform/host/netns/lan.sh: eth0 in
# camd's namespace is cabled to a LAN namespace whose DHCP server (dnsmasq)
# gives it an address; a fresh device root gets an app.json whose network
# capability has the wired bit. The namespaces are removed when the run ends.
# To pull and plug the cable while it runs:
#   platform/host/netns/lan.sh cable <id> down|up   (the id is printed)
#
# Like the board, the run survives reboots: when camd ends after a reboot
# request (the `reboot` stand-in records it in the root) or the watchdog model
# records a board reset, camd is started again in the same device root; when
# camd ends itself with status 0 (its own restart), it is started again without
# a board reboot, as its supervisor on the board does.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target camd recorder_sim VD_Factory_Tools

root=${CAMD_ROOT:-$(mktemp -d /tmp/camd-run.XXXXXX)}
CAMD_BINARY_DIR="$top/build" "$top/platform/host/rootfs/populate.sh" "$root"
echo "device root: $root"
export CAMD_ROOT="$root"
export PATH="$top/platform/host/bin:$PATH"

# The board's wired LAN. app.json's built-in capability switches every link
# off; this camera has its Ethernet port wired.
lan="$top/platform/host/netns/lan.sh"
lan_id="$$-run"
# The recorder's RF id (master) and the camera's (slave), as pairing would
# have stored them; the air between the camera's chip and the recorder runs
# over the loopback interface of the camera's namespace.
master_id=0xb0b0001
camera_id=0xc0a0001
chip_port=47001
recorder_port=47002
if [ ! -e "$root/mnt/config/json/app.json" ]; then
  printf '{"capset":{"network_capset":{"type":1,"net_tools":1}},"app_param":{"masterId":"%s","slaveId":"%s"}}\n' \
    "$master_id" "$camera_id" >"$root/mnt/config/json/app.json"
fi
mkdir -p "$root/etc/vantrx"
[ -e "$root/etc/vantrx/air.conf" ] || printf 'port=%s\npeer_port=%s\n' "$chip_port" "$recorder_port" >"$root/etc/vantrx/air.conf"

# The recorder's own folder: recordings, event log, its console and control pipe.
recorder_dir=${CAMD_RECORDER_DIR:-$(mktemp -d /tmp/camd-recorder.XXXXXX)}
mkfifo "$recorder_dir/control" 2>/dev/null || true
exec 3<>"$recorder_dir/control"
echo "recorder: $recorder_dir (commands: echo reset > $recorder_dir/control)"
recorder_pid=""
recorder_start() {
  local n=$1
  CAMD_ROOT="$recorder_dir" ip netns exec "camd-$lan_id" "$top/build/bin/recorder_sim" \
    --id "$master_id" --station "$camera_id" \
    --recording "$recorder_dir/recording-$n.mkv" --events "$recorder_dir/events.log" \
    ${CAMD_RECORDER_SCRIPT:+--script "$CAMD_RECORDER_SCRIPT"} \
    port="$recorder_port" peer_port="$chip_port" <&3 >"$recorder_dir/recorder-$n.log" 2>&1 &
  recorder_pid=$!
  echo "recording: $recorder_dir/recording-$n.mkv (progress: tail -f $recorder_dir/recorder-$n.log)"
}
# The recorder finishes its file when told to end.
recorder_stop() {
  [ -n "$recorder_pid" ] || return 0
  kill -TERM "$recorder_pid" 2>/dev/null || true
  wait "$recorder_pid" 2>/dev/null || true
  recorder_pid=""
}

lan_up() {
  "$lan" down "$lan_id"
  "$lan" up "$lan_id" "$root"
  # ra0 and the Wi-Fi air; what is on the air: $root/var/lib/wifi-air/scene
  # (docs/host-platform.md, "Wi-Fi air").
  "$lan" wifi "$lan_id" "$root"
}
trap 'recorder_stop; "$lan" down "$lan_id"' EXIT
lan_up
echo "LAN: camd-$lan_id / lan-$lan_id (cable: $lan cable $lan_id down|up)"
echo "Wi-Fi air: air-$lan_id (scene: $root/var/lib/wifi-air/scene)"

# Seconds a (re)boot of the board takes before camd runs again. The nightly
# reboot fires during the first seconds after midnight: a camd started again at
# once would see the same midnight and reboot again.
boot_time=${CAMD_BOOT_TIME:-5}

reboot_request="$root/var/run/reboot-request"
board_reset="$root/var/run/watchdog-reset"
watchdog_state="$root/var/lib/watchdog"

camd_pid=""
stop() {
  trap - INT TERM
  recorder_stop
  if [ -n "$camd_pid" ] && kill -0 "$camd_pid" 2>/dev/null; then
    kill -TERM "$camd_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 "$camd_pid" 2>/dev/null || break
      sleep 0.5
    done
    kill -KILL "$camd_pid" 2>/dev/null || true
    wait "$camd_pid" 2>/dev/null || true
  fi
  "$lan" down "$lan_id"
  echo "stopped; device root kept: $root"
  echo "recordings (ffprobe / ffplay FILE): $(ls "$recorder_dir"/recording-*.mkv 2>/dev/null | tr '\n' ' ')"
  exit 0
}
trap stop INT TERM

boot=0
board_boot=1
while true; do
  if [ "$board_boot" = 1 ]; then
    # A (re)boot starts from a quiet board: no pending request, watchdog off.
    # The old watchdog count-down ends once its state is gone; only then is
    # its reset record cleared, so a late record cannot survive into this boot.
    rm -rf "$watchdog_state"
    rm -f "$reboot_request" "$board_reset"
    boot=$((boot + 1))
    # A reboot ends every program of the board: a fresh LAN and interface,
    # and a recorder on the fresh namespace's air.
    recorder_stop
    [ "$boot" -eq 1 ] || { echo "--- boot $boot"; lan_up; }
    recorder_start "$boot"
  fi
  board_boot=1

  # Broadcasts and discovery must never leave the machine: camd runs in its own
  # network namespace, cabled only to the LAN namespace.
  ip netns exec "camd-$lan_id" "$top/build/bin/camd" &
  camd_pid=$!

  # Wait for camd to end; a watchdog expiry resets the board under it.
  reset=0
  while kill -0 "$camd_pid" 2>/dev/null; do
    if [ -e "$board_reset" ]; then
      echo "--- watchdog reset: $(cat "$board_reset")"
      kill -KILL "$camd_pid" 2>/dev/null || true
      reset=1
      break
    fi
    sleep 0.5
  done
  status=0
  wait "$camd_pid" || status=$?
  camd_pid=""

  if [ "$reset" = 1 ]; then
    :
  elif [ -e "$reboot_request" ]; then
    echo "--- camd ended after a reboot request ($(tail -n 1 "$reboot_request")): starting it again"
  elif [ -e "$board_reset" ]; then
    echo "--- watchdog reset: $(cat "$board_reset")"
  elif [ "$status" = 0 ]; then
    # camd ends itself with status 0 to be restarted (the system module's
    # restart, which a firmware upgrade relies on): the board's supervisor
    # starts it again, without a board reboot.
    echo "--- camd ended by itself: its supervisor starts it again"
    board_boot=0
    sleep 1
    continue
  else
    echo "camd ended with status $status; device root kept: $root"
    exit "$status"
  fi
  sleep "$boot_time"
done

#!/usr/bin/env bash
# A real NTP server for the camera on the host: Debian's chronyd serving its
# local clock (stratum 10) to the camera's network, inside a network namespace
# made by the caller. It never sets the machine's clock (-x) and keeps its
# configuration, pid file and log in the folder given; it has no command
# socket and asks no server itself.
#
#   timeserver.sh start DIR NS ADDRESS [PORT]   start it in namespace NS
#                                               listening on ADDRESS:PORT
#                                               (123); waits until it listens
#   timeserver.sh stop DIR                      end it
#
# Exit status 77: chronyd is not installed.
set -euo pipefail

usage() {
  echo "usage: timeserver.sh start DIR NS ADDRESS [PORT] | stop DIR" >&2
  exit 2
}

start() {
  local dir=$1 ns=$2 address=$3 port=${4:-123}
  command -v chronyd >/dev/null || { echo "timeserver.sh: chronyd is not installed" >&2; exit 77; }
  mkdir -p "$dir"
  cat >"$dir/chrony.conf" <<CONF
# Serves the local clock only: no sources, no clock control (-x).
local stratum 10
port $port
bindaddress $address
allow all
cmdport 0
bindcmdaddress /
pidfile $dir/chronyd.pid
CONF
  rm -f "$dir/chronyd.pid"
  ip netns exec "$ns" chronyd -x -u root -f "$dir/chrony.conf" -l "$dir/chronyd.log"
  for _ in $(seq 1 100); do
    if [ -s "$dir/chronyd.pid" ] && ip netns exec "$ns" ss -Huln "sport = :$port" | grep -q .; then
      return 0
    fi
    sleep 0.05
  done
  echo "timeserver.sh: chronyd did not come up (see $dir/chronyd.log)" >&2
  stop "$dir"
  exit 1
}

stop() {
  local dir=$1 pid
  [ -s "$dir/chronyd.pid" ] || return 0
  pid=$(<"$dir/chronyd.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

[ $# -ge 1 ] || usage
case $1 in
  start) [ $# -ge 4 ] && [ $# -le 5 ] || usage; start "$2" "$3" "$4" "${5:-123}" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac

#!/usr/bin/env bash
# The camera's wired network on the host: two network namespaces joined by a
# veth pair, the camera's ("camd-ID", interface eth0) and the LAN's ("lan-ID",
# interface lan0 at 192.168.1.1/24) where a real DHCP server (dnsmasq) hands
# out 192.168.1.100 to .199 and the LAN's kernel answers pings. Nothing in
# either namespace reaches the machine's own interfaces, and nothing is
# forwarded out of them.
#
#   lan.sh up ID ROOT         make both namespaces and start the DHCP server;
#                             ROOT is the device root: the server's lease,
#                             pid and log files go to ROOT/var/lib/lan, and
#                             ROOT's /proc/net/dev and /proc/net/route show the
#                             camera namespace's own
#   lan.sh down ID            end every process in both namespaces, remove them
#   lan.sh cable ID up|down   plug or pull the cable (the LAN end's link)
#   lan.sh sweep              remove the namespaces whose owner has ended
#
# ID is OWNER-TAG: OWNER the process id that the arrangement belongs to (a
# test, the run command), TAG letters, digits and '_' telling its
# arrangements apart. "up" first sweeps what ended owners left behind, so
# nothing stays even after a crash. Exit status 77: network namespaces cannot
# be made here.
set -euo pipefail

readonly LAN_ADDR=192.168.1.1/24
readonly DHCP_RANGE=192.168.1.100,192.168.1.199,255.255.255.0,1h

usage() {
  echo "usage: lan.sh up ID ROOT | down ID | cable ID up|down | sweep" >&2
  exit 2
}

check_id() {
  [[ $1 =~ ^[0-9]+-[A-Za-z0-9_]+$ ]] || { echo "lan.sh: bad id '$1' (OWNER-TAG)" >&2; exit 2; }
}

ns_exists() { [ -e "/run/netns/$1" ]; }

# Process ids of this script and its callers: never ended by "down", even when
# a caller runs inside a namespace being removed.
ancestors() {
  local pid=$$ ppid line
  REPLY=" $$ "
  while [ "$pid" -gt 1 ]; do
    ppid=""
    while read -r line; do
      case $line in PPid:*) ppid=${line#PPid:}; ppid=${ppid//[[:space:]]/} ;; esac
    done <"/proc/$pid/status" 2>/dev/null || break
    [ -n "$ppid" ] || break
    REPLY+="$ppid "
    pid=$ppid
  done
}

# Ends every process of namespace $1 (but this script and its callers), then
# removes it.
remove_ns() {
  local ns=$1 pids pid
  ns_exists "$ns" || return 0
  ancestors
  local keep=$REPLY
  for round in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    local left=0
    for pid in $pids; do
      case $keep in *" $pid "*) continue ;; esac
      kill -KILL "$pid" 2>/dev/null || true
      left=1
    done
    [ "$left" = 1 ] || break
    sleep 0.1
  done
  ip netns del "$ns" 2>/dev/null || true
}

down() {
  remove_ns "lan-$1"
  remove_ns "camd-$1"
}

sweep() {
  local ns owner
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}'); do
    [[ $ns =~ ^(camd|lan)-([0-9]+)-[A-Za-z0-9_]+$ ]] || continue
    owner=${BASH_REMATCH[2]}
    kill -0 "$owner" 2>/dev/null && continue
    remove_ns "$ns"
  done
}

up() {
  local id=$1 root=$2
  local cam="camd-$id" lan="lan-$id" dir="$root/var/lib/lan"
  sweep
  if ns_exists "$cam" || ns_exists "$lan"; then
    echo "lan.sh: namespaces of $id exist already" >&2
    exit 1
  fi
  if ! ip netns add "$cam" 2>/dev/null; then
    echo "lan.sh: network namespaces cannot be made here" >&2
    exit 77
  fi
  trap 'down "$id"' ERR
  ip netns add "$lan"
  for ns in "$cam" "$lan"; do
    # IPv4 only: no router solicitations or duplicate-address probes on the
    # wire, so a quiet link stays quiet.
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
      >/dev/null 2>&1 || true
    ip -n "$ns" link set lo up
  done
  ip -n "$cam" link add eth0 type veth peer name lan0 netns "$lan"
  ip -n "$lan" addr add "$LAN_ADDR" dev lan0
  ip -n "$lan" link set lan0 up

  mkdir -p "$dir" "$root/proc/net"
  : >"$dir/dnsmasq.leases"
  ip netns exec "$lan" env -u CAMD_ROOT dnsmasq --conf-file=/dev/null --port=0 \
    --interface=lan0 --bind-interfaces --dhcp-range="$DHCP_RANGE" --dhcp-authoritative --no-ping \
    --dhcp-leasefile="$dir/dnsmasq.leases" --pid-file="$dir/dnsmasq.pid" \
    --log-facility="$dir/dnsmasq.log" --log-dhcp --user=root --group=root
  # The kernel's own per-namespace files, as the camera's firmware reads them.
  ln -sfn /proc/thread-self/net/dev "$root/proc/net/dev"
  ln -sfn /proc/thread-self/net/route "$root/proc/net/route"
  trap - ERR
}

cable() {
  case $2 in
    up | down) ip -n "lan-$1" link set lan0 "$2" ;;
    *) usage ;;
  esac
}

[ $# -ge 1 ] || usage
case $1 in
  up) [ $# -eq 3 ] || usage; check_id "$2"; up "$2" "$3" ;;
  down) [ $# -eq 2 ] || usage; check_id "$2"; down "$2" ;;
  cable) [ $# -eq 3 ] || usage; check_id "$2"; cable "$2" "$3" ;;
  sweep) sweep ;;
  *) usage ;;
esac

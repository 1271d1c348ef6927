#!/usr/bin/env bash
# The camera's wired network on the host: two network namespaces joined by a
# veth pair, the camera's ("camd-ID", interface eth0) and the LAN's ("lan-ID",
# interface lan0 at 192.168.1.1/24) where a real DHCP server (dnsmasq) hands
# out 192.168.1.100 to .199 and the LAN's kernel answers pings. Nothing in
# either namespace reaches the machine's own interfaces, and nothing is
# forwarded out of them.
#
# The camera's LTE data link, added to a camera namespace: a namespace
# ("lte-ID") joined to the camera's usb0 by a veth pair whose far end, lte0
# (192.168.43.1/24), stands for the modem's side of its data interface. Both
# ends are down until the modem model dials ("lte-dial"): then they come up and
# a real DHCP server on lte0 hands out 192.168.43.100 to .199, naming
# 192.168.43.1 as name server ("dns") or no name server ("nodns"). "lte-hangup"
# ends the server, clears usb0's address and takes both ends down.
#
# The camera's Wi-Fi air, added to a camera namespace: a third namespace
# ("air-ID") joined to the camera's ra0 by a veth pair whose far end, air0
# (192.168.20.1/24), stands for every access point of the scene file
# (platform/host/wifi/README.md). air0 is down until a stand-in associates
# (wpa_supplicant) or opens the camera's access point (hostapd); a real DHCP
# server there hands the station 192.168.20.100 to .199.
#
# The camera's interfaces are named as its network.json defaults name them
# (eth0, ra0, usb0), so a fresh device root needs no settings to use them.
#
#   lan.sh up ID ROOT         make both namespaces and start the DHCP server;
#                             ROOT is the device root: the server's lease,
#                             pid and log files go to ROOT/var/lib/lan, and
#                             ROOT's /proc/net/dev and /proc/net/route show the
#                             camera namespace's own
#   lan.sh wifi ID ROOT       after "up": the Wi-Fi air and its DHCP server
#                             (files in ROOT/var/lib/wifi-air)
#   lan.sh lte ID ROOT        after "up": the LTE data link (files in
#                             ROOT/var/lib/lte)
#   lan.sh lte-dial ID ROOT dns|nodns, lan.sh lte-hangup ID ROOT
#                             the modem's data call up and down
#   lan.sh down ID            end every process in the namespaces, remove them
#   lan.sh cable ID up|down   plug or pull the cable (the LAN end's link)
#   lan.sh gateway ID ROOT on|off
#                             the LAN's DHCP server names its router
#                             (192.168.1.1, the default) or no router, so
#                             the camera's next lease sets no default
#                             route (a LAN without a gateway)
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
# The camera's Wi-Fi interface: the name of network.json's default "wlan.name".
readonly WIFI_IF=ra0
readonly AIR_ADDR=192.168.20.1/24
readonly AIR_RANGE=192.168.20.100,192.168.20.199,255.255.255.0,1h
readonly LTE_ADDR=192.168.43.1/24
readonly LTE_DNS=192.168.43.1
readonly LTE_RANGE=192.168.43.100,192.168.43.199,255.255.255.0,1h

usage() {
  echo "usage: lan.sh up ID ROOT | wifi ID ROOT | lte ID ROOT | lte-dial ID ROOT dns|nodns |" \
    "lte-hangup ID ROOT | down ID | cable ID up|down | gateway ID ROOT on|off | sweep" >&2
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
  remove_ns "lte-$1"
  remove_ns "air-$1"
  remove_ns "lan-$1"
  remove_ns "camd-$1"
}

sweep() {
  local ns owner
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}'); do
    [[ $ns =~ ^(camd|lan|air|lte)-([0-9]+)-[A-Za-z0-9_]+$ ]] || continue
    owner=${BASH_REMATCH[2]}
    kill -0 "$owner" 2>/dev/null && continue
    remove_ns "$ns"
  done
}

# IPv4 only: no router solicitations or duplicate-address probes on the wire,
# so a quiet link stays quiet.
quiet_ns() {
  ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
    >/dev/null 2>&1 || true
  ip -n "$1" link set lo up
}

# dnsmasq as a DHCP server only: namespace, interface, range, folder of its
# lease, pid and log files, then further dnsmasq options.
dhcp_server() {
  local ns=$1 ifname=$2 range=$3 dir=$4
  shift 4
  mkdir -p "$dir"
  : >"$dir/dnsmasq.leases"
  ip netns exec "$ns" env -u CAMD_ROOT dnsmasq --conf-file=/dev/null --port=0 \
    --interface="$ifname" --bind-interfaces --dhcp-range="$range" --dhcp-authoritative --no-ping \
    --dhcp-leasefile="$dir/dnsmasq.leases" --pid-file="$dir/dnsmasq.pid" \
    --log-facility="$dir/dnsmasq.log" --log-dhcp --user=root --group=root "$@"
}

# A namespace beside an existing camera namespace, joined to it by a veth
# pair: ID, the namespace, the camera's interface, the far interface and its
# address. Removed again when a step fails.
far_end() {
  local id=$1 far=$2 cam_if=$3 far_if=$4 addr=$5
  local cam="camd-$id"
  ns_exists "$cam" || { echo "lan.sh: no camera namespace $cam" >&2; exit 1; }
  ns_exists "$far" && { echo "lan.sh: namespace $far exists already" >&2; exit 1; }
  trap 'remove_ns "$far"' ERR
  ip netns add "$far"
  quiet_ns "$far"
  ip -n "$cam" link add "$cam_if" type veth peer name "$far_if" netns "$far"
  ip -n "$far" addr add "$addr" dev "$far_if"
  trap - ERR
}

# The Wi-Fi air beside an existing camera namespace. air0 stays down until a
# stand-in brings it up (an association).
wifi() {
  local id=$1 root=$2
  local air="air-$id"
  far_end "$id" "$air" "$WIFI_IF" air0 "$AIR_ADDR"
  trap 'remove_ns "$air"' ERR
  # dnsmasq binds to the interface while it is up, then keeps serving it
  # across downs and ups.
  ip -n "$air" link set air0 up
  dhcp_server "$air" air0 "$AIR_RANGE" "$root/var/lib/wifi-air"
  ip -n "$air" link set air0 down
  trap - ERR
}

# The LTE data link beside an existing camera namespace, both ends down.
lte() {
  far_end "$1" "lte-$1" usb0 lte0 "$LTE_ADDR"
}

# server_stop PIDFILE: ends the DHCP server whose pid the file holds (waiting
# up to a second for it to go) and removes the file.
server_stop() {
  local pidfile=$1 pid
  [ -s "$pidfile" ] || return 0
  pid=$(<"$pidfile")
  kill "$pid" 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$pidfile"
}

lte_server_stop() {
  server_stop "$1/var/lib/lte/dnsmasq.pid"
}

lte_dial() {
  local id=$1 root=$2 dns=$3
  local cam="camd-$id" far="lte-$id"
  ns_exists "$far" || { echo "lan.sh: no LTE link for $id" >&2; exit 1; }
  lte_server_stop "$root"
  ip -n "$far" link set lte0 up
  ip -n "$cam" link set usb0 up
  if [ "$dns" = dns ]; then
    dhcp_server "$far" lte0 "$LTE_RANGE" "$root/var/lib/lte" --dhcp-option=option:dns-server,"$LTE_DNS"
  else
    dhcp_server "$far" lte0 "$LTE_RANGE" "$root/var/lib/lte"
  fi
}

lte_hangup() {
  local id=$1 root=$2
  local cam="camd-$id" far="lte-$id"
  lte_server_stop "$root"
  ns_exists "$cam" && { ip -n "$cam" addr flush dev usb0 2>/dev/null || true; ip -n "$cam" link set usb0 down 2>/dev/null || true; }
  ns_exists "$far" && ip -n "$far" link set lte0 down 2>/dev/null || true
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
  for ns in "$cam" "$lan"; do quiet_ns "$ns"; done
  ip -n "$cam" link add eth0 type veth peer name lan0 netns "$lan"
  ip -n "$lan" addr add "$LAN_ADDR" dev lan0
  ip -n "$lan" link set lan0 up

  mkdir -p "$root/proc/net"
  dhcp_server "$lan" lan0 "$DHCP_RANGE" "$dir"
  # The kernel's own per-namespace files, as the camera's firmware reads them.
  ln -sfn /proc/thread-self/net/dev "$root/proc/net/dev"
  ln -sfn /proc/thread-self/net/route "$root/proc/net/route"
  trap - ERR
}

# The LAN's DHCP server started again, naming its router or none.
gateway() {
  local id=$1 root=$2 mode=$3
  local lan="lan-$id" dir="$root/var/lib/lan"
  ns_exists "$lan" || { echo "lan.sh: no LAN for $id" >&2; exit 1; }
  server_stop "$dir/dnsmasq.pid"
  # dnsmasq binds to lan0 while it is up; a pulled cable stays pulled.
  local plugged=1
  ip -n "$lan" -o link show lan0 | grep -q ',UP' || plugged=0
  ip -n "$lan" link set lan0 up
  if [ "$mode" = on ]; then
    dhcp_server "$lan" lan0 "$DHCP_RANGE" "$dir"
  else
    # Option 3 without a value: leases name no router.
    dhcp_server "$lan" lan0 "$DHCP_RANGE" "$dir" --dhcp-option=3
  fi
  [ "$plugged" = 1 ] || ip -n "$lan" link set lan0 down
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
  wifi) [ $# -eq 3 ] || usage; check_id "$2"; wifi "$2" "$3" ;;
  lte) [ $# -eq 3 ] || usage; check_id "$2"; lte "$2" ;;
  lte-dial)
    [ $# -eq 4 ] || usage
    check_id "$2"
    case $4 in dns | nodns) ;; *) usage ;; esac
    lte_dial "$2" "$3" "$4"
    ;;
  lte-hangup) [ $# -eq 3 ] || usage; check_id "$2"; lte_hangup "$2" "$3" ;;
  down) [ $# -eq 2 ] || usage; check_id "$2"; down "$2" ;;
  cable) [ $# -eq 3 ] || usage; check_id "$2"; cable "$2" "$3" ;;
  gateway)
    [ $# -eq 4 ] || usage
    check_id "$2"
    case $4 in on | off) ;; *) usage ;; esac
    gateway "$2" "$3" "$4"
    ;;
  sweep) sweep ;;
  *) usage ;;
esac

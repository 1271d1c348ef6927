#!/usr/bin/env bash
# The camera's TF card slot on the host. The card is an image file formatted by
# the real mkfs.fat; in the slot it is "/dev/mmcblk0p1" of the device root
# (with an empty "/dev/mmcblk0" for the whole card), out of the slot it waits
# in var/lib/tfcard/card.img with its files. Inserting mounts it as the
# camera's hot-plug helper does (through the mount stand-in) and sends the
# kernel's "add" events to the firmware's event socket; removing sends the
# "remove" events after the helper's unmount.
#
#   tfcard.sh insert [--size MB] [--blank] [--ro] [--locked] [--no-mount] [--at DIR]
#       --size MB    size of a new card (64)
#       --blank      a new card without a file system (not FAT)
#       --ro         mounted read-only
#       --locked     the lock switch is on: the card mounts read-only only
#       --no-mount   left unmounted
#       --at DIR     mount point (camera path; the firmware's default)
#   tfcard.sh remove [--keep-mount]
#       --keep-mount pulled out while mounted: the mount table keeps the
#                    entry of the vanished card, whose unsaved files are lost
#
# CAMD_ROOT names the device root; CAMD_BINARY_DIR the build (for uevent_send).
# A card event that nobody receives (camd not running) is lost, as on the
# camera.
set -euo pipefail
root=${CAMD_ROOT:?tfcard.sh: CAMD_ROOT is not set}
root=${root%/}
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
here=$(cd "$here" && pwd)
bin="$here/../bin"
send="${CAMD_BINARY_DIR:-$here/../../../build}/bin/uevent_send"
store="$root/var/lib/tfcard"
card="$store/card.img"
part="$root/dev/mmcblk0p1"
disk="$root/dev/mmcblk0"
wp="$root/var/lib/standins/wp/mmcblk0p1"
readonly DEVPATH=/devices/platform/jzmmc_v1.2.0/mmc_host/mmc0/mmc0:0001/block/mmcblk0

usage() {
  sed -n '/^#   tfcard.sh/,/^# CAMD_ROOT/p' "$0" >&2
  exit 2
}

event() {
  local action=$1 path=$2 name=$3 type=$4
  "$send" "$action@$path" "ACTION=$action" "DEVPATH=$path" SUBSYSTEM=block MAJOR=179 \
    "MINOR=$([ "$type" = disk ] && echo 0 || echo 1)" "DEVNAME=$name" "DEVTYPE=$type" \
    SEQNUM=$RANDOM >/dev/null 2>&1 || true
}

insert() {
  local size=64 blank=0 ro=0 locked=0 mount=1 at=/opt/httpServer/lighttpd/htdocs/sd
  while [ $# -gt 0 ]; do
    case $1 in
      --size) size=${2:?}; shift 2 ;;
      --blank) blank=1; shift ;;
      --ro) ro=1; shift ;;
      --locked) locked=1; shift ;;
      --no-mount) mount=0; shift ;;
      --at) at=${2:?}; shift 2 ;;
      *) usage ;;
    esac
  done
  if [ -e "$part" ]; then
    echo "tfcard.sh: a card is in the slot already" >&2
    exit 1
  fi
  mkdir -p "$store" "$root/dev"
  if [ ! -e "$card" ]; then
    truncate -s "${size}M" "$card"
    [ "$blank" = 1 ] || mkfs.fat -F 32 "$card" >/dev/null
  fi
  mv "$card" "$part"
  : >"$disk"
  rm -f "$wp"
  if [ "$locked" = 1 ]; then
    mkdir -p "${wp%/*}"
    : >"$wp"
  fi
  if [ "$mount" = 1 ]; then
    mkdir -p "$root$at"
    # Through the stand-in, never the machine's own mount.
    "$bin/mount" -t vfat $([ "$ro" = 1 ] && echo "-o ro") /dev/mmcblk0p1 "$at" >/dev/null 2>&1 || true
  fi
  event add "$DEVPATH" mmcblk0 disk
  event add "$DEVPATH/mmcblk0p1" mmcblk0p1 partition
}

remove() {
  local keep=0
  case ${1:-} in
    --keep-mount) keep=1 ;;
    "") ;;
    *) usage ;;
  esac
  if [ ! -e "$part" ]; then
    echo "tfcard.sh: the slot is empty" >&2
    exit 1
  fi
  # The hot-plug helper unmounts first, so what was written reaches the card.
  [ "$keep" = 1 ] || "$bin/umount" -l /dev/mmcblk0p1 >/dev/null 2>&1 || true
  mkdir -p "$store"
  mv "$part" "$card"
  rm -f "$disk" "$wp"
  event remove "$DEVPATH/mmcblk0p1" mmcblk0p1 partition
  event remove "$DEVPATH" mmcblk0 disk
}

[ $# -ge 1 ] || usage
cmd=$1
shift
case $cmd in
  insert) insert "$@" ;;
  remove) remove "$@" ;;
  *) usage ;;
esac

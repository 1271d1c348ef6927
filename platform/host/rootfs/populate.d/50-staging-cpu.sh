#!/usr/bin/env bash
# The staging flash partition and the kernel's CPU counters of a fresh board.
#  - "/dev/mtd6" and "/dev/mtdblock6": the staging partition, mounted as JFFS2
#    at "/mnt/npc" by the boot (an entry in "/proc/mounts");
#  - "/proc/stat": counters of a uniprocessor board a few minutes after boot.
# Tests that need other figures write their own. Only shell built-ins here:
# this runs for every test's device root.
set -euo pipefail
root=${1:?usage: 50-staging-cpu.sh ROOT}

for dev in mtd6 mtdblock6; do
  [ -e "$root/dev/$dev" ] || : >"$root/dev/$dev"
done
mounted=0
if [ -e "$root/proc/mounts" ]; then
  while read -r d _; do
    [ "$d" = /dev/mtdblock6 ] && mounted=1
  done <"$root/proc/mounts"
fi
[ "$mounted" = 1 ] || echo "/dev/mtdblock6 /mnt/npc jffs2 rw,relatime 0 0" >>"$root/proc/mounts"

if [ ! -e "$root/proc/stat" ]; then
  printf '%s\n' \
    "cpu  4705 0 3127 61834 212 0 96 0 0 0" \
    "cpu0 4705 0 3127 61834 212 0 96 0 0 0" \
    "intr 1287654 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" \
    "ctxt 2384123" \
    "btime 0" \
    "processes 412" \
    "procs_running 1" \
    "procs_blocked 0" \
    "softirq 154321 0 62512 12 3401 0 0 4 51230 0 37162" >"$root/proc/stat"
fi

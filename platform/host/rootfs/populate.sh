#!/usr/bin/env bash
# Makes a device root ready for camd: the camera's folders, the files a fresh
# camera has, and the host stand-ins that the firmware calls by absolute path.
# Usage: populate.sh ROOT   (CAMD_BINARY_DIR names the build folder, for the
# stand-ins that are built programs). Safe to run again on the same root.
set -euo pipefail
root=${1:?usage: populate.sh ROOT}
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
here=$(cd "$here" && pwd)
# One mkdir for all: every process started here is paid by every test.
dirs=()
for d in mnt/config/json mnt/log mnt/npc mnt/upgrade tmp dev proc etc opt/ipnc sys/class/gpio var/lib/hostclock; do
  [ -d "$root/$d" ] || dirs+=("$root/$d")
done
[ ${#dirs[@]} -eq 0 ] || mkdir -p "${dirs[@]}"
if [ -d "$here/files" ]; then
  cp -rn "$here/files/." "$root/" 2>/dev/null || true
fi
# Each module adds what it needs in a script of its own.
for part in "$here"/populate.d/*.sh; do
  [ -e "$part" ] || continue
  CAMD_ROOT="$root" bash "$part" "$root"
done

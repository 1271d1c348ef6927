#!/usr/bin/env bash
# What the TF card service finds on a fresh board without a card: "/bin/sync"
# (the sync stand-in, called by absolute path) and the kernel's page-cache
# switch "/proc/sys/vm/drop_caches", which records what was written to it.
# Built-ins apart from one mkdir and one chmod: this runs for every test's device
# root.
set -euo pipefail
root=${1:?usage: 60-tfcard.sh ROOT}
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
bin=$(cd "$here/../../bin" && pwd)
dirs=()
for d in bin proc/sys/vm; do
  [ -d "$root/$d" ] || dirs+=("$root/$d")
done
[ ${#dirs[@]} -eq 0 ] || mkdir -p "${dirs[@]}"
if [ ! -e "$root/bin/sync" ]; then
  printf '#!/bin/sh\nexec "%s/sync" "$@"\n' "$bin" >"$root/bin/sync"
  chmod +x "$root/bin/sync"
fi
[ -e "$root/proc/sys/vm/drop_caches" ] || : >"$root/proc/sys/vm/drop_caches"

#!/usr/bin/env bash
# The flash partitions that the factory firmware upload writes: "/dev/mtd0"
# (boot loader), "/dev/mtd2" (kernel) and "/dev/mtd3" (root file system),
# empty files that flash_eraseall and flashcp fill. Shell built-ins only.
set -euo pipefail
root=${1:?usage: 50-flash-parts.sh ROOT}
for dev in mtd0 mtd2 mtd3; do
  [ -e "$root/dev/$dev" ] || : >"$root/dev/$dev"
done

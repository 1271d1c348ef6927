#!/usr/bin/env bash
# The board's sysfs GPIO lines as a fresh camera shows them once exported: the
# "export" file and, for every line of the board's map, its folder with
# "direction", "active_low" and "value". Inputs start inactive: the reset
# button (GPIO 50) and the PIR sensor (GPIO 49) are active low, so "1".
# Tests write the inputs' value files and read the outputs'. Built-ins only
# apart from one mkdir: this runs for every test's device root.
set -euo pipefail
root=${1:?usage: 30-gpio.sh ROOT}
base="$root/sys/class/gpio"
outputs="51 53 57 58"
inputs="49 50"
dirs=()
for n in $outputs $inputs; do
  [ -d "$base/gpio$n" ] || dirs+=("$base/gpio$n")
done
[ ${#dirs[@]} -eq 0 ] || mkdir -p "${dirs[@]}"
[ -e "$base/export" ] || : >"$base/export"
[ -e "$base/unexport" ] || : >"$base/unexport"
for n in $outputs; do
  d="$base/gpio$n"
  [ -e "$d/direction" ] || printf 'out' >"$d/direction"
  [ -e "$d/active_low" ] || printf '0' >"$d/active_low"
  [ -e "$d/value" ] || printf '0' >"$d/value"
done
for n in $inputs; do
  d="$base/gpio$n"
  [ -e "$d/direction" ] || printf 'in' >"$d/direction"
  [ -e "$d/active_low" ] || printf '0' >"$d/active_low"
  [ -e "$d/value" ] || printf '1' >"$d/value"
done

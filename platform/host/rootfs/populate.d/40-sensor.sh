#!/usr/bin/env bash
# The sensor-information file of the camera's sensor driver: the fitted image
# sensor by name ("sc3335" on a fresh board). Tests that play another sensor
# write their own.
set -euo pipefail
root=${1:?usage: 40-sensor.sh ROOT}
mkdir -p "$root/proc/jz/sinfo"
[ -e "$root/proc/jz/sinfo/info" ] || echo "sensor :sc3335" >"$root/proc/jz/sinfo/info"

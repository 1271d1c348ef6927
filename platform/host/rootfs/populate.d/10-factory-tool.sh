#!/usr/bin/env bash
# Installs the factory tool stand-in at /opt/ipnc/VD_Factory_Tools and gives the
# boot-loader environment the variables a camera leaves the factory with.
set -euo pipefail
root=${1:?usage: 10-factory-tool.sh ROOT}
tool="${CAMD_BINARY_DIR:-}/bin/VD_Factory_Tools"
mkdir -p "$root/opt/ipnc" "$root/var/lib/factory_tool" "$root/var/log"
if [ -x "$tool" ]; then
  # A copy, not a link: tests may replace the program in their own root.
  cp "$tool" "$root/opt/ipnc/VD_Factory_Tools"
else
  echo "10-factory-tool.sh: $tool not built; /opt/ipnc/VD_Factory_Tools left out" >&2
fi
env="$root/var/lib/factory_tool/fw_env"
if [ ! -e "$env" ]; then
  cat > "$env" <<'ENV'
id=QX4410B0000000000001
mac=00:12:41:00:00:01
vkernel=3.10.14
vsquashfs=011
vuboot=2013.07
ENV
fi

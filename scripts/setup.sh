#!/usr/bin/env bash
# Installs every Debian package that building, running and testing camd needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libcjson-dev libprotobuf-c-dev protobuf-c-compiler
  libsdl1.2-dev libsdl-ttf2.0-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libx264-dev libx265-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev iproute2 util-linux procps
  chrony dosfstools mtools
  clang-format linux-source-6.1
  g++-mipsel-linux-gnu qemu-user
  dnsmasq-base busybox
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The kernel's style checker for driver/ (scripts/check-driver-style.sh),
# taken once from the kernel source package's tarball.
checkpatch_dir=/usr/local/share/checkpatch
install_checkpatch() {
  [ -f "$checkpatch_dir/checkpatch.pl" ] && return 0
  local tarball=/usr/src/linux-source-6.1.tar.xz tmp
  tmp=$(mktemp -d)
  tar -xJf "$tarball" -C "$tmp" --strip-components=2 --wildcards \
    '*/scripts/checkpatch.pl' '*/scripts/spelling.txt' '*/scripts/const_structs.checkpatch'
  $SUDO mkdir -p "$checkpatch_dir"
  $SUDO cp "$tmp/checkpatch.pl" "$tmp/spelling.txt" "$tmp/const_structs.checkpatch" "$checkpatch_dir/"
  rm -rf "$tmp"
  echo "setup: checkpatch.pl in $checkpatch_dir"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  install_checkpatch
  echo "setup: all packages present"
  exit 0
fi
# Passed through env: sudo drops the caller's environment, and a package that
# asks a question (tzdata) would otherwise wait for an answer forever.
apt=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update
# No service may start while installing: chrony's own would set the machine's
# clock from public servers. A policy that forbids starts is put in place
# unless the machine has one already.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod +x "$policy"
  trap '$SUDO rm -f "$policy"' EXIT
fi
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
install_checkpatch

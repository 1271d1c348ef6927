#!/usr/bin/env bash
# What the camera's image holds for Wi-Fi: the programs the firmware calls by
# absolute path ("/opt/ipnc/wpa_supplicant", "/sbin/hostapd", "/sbin/iwconfig",
# "/mnt/config/wifi/rtw_simple_config", links to the stand-ins of
# platform/host/bin), the driver module file "/opt/ipnc/wifi_ko/rtl8188fu.ko"
# and the two configuration files the firmware rewrites. Tests remove or
# replace any of them in their own root. Few processes: this runs for every
# test's device root.
set -euo pipefail
root=${1:?usage: 60-wifi.sh ROOT}
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
bin=$(cd "$here/../../bin" && pwd)
dirs=()
for d in opt/ipnc/wifi_ko sbin mnt/config/wifi var/lib/wifi-air; do
  [ -d "$root/$d" ] || dirs+=("$root/$d")
done
[ ${#dirs[@]} -eq 0 ] || mkdir -p "${dirs[@]}"
for p in opt/ipnc/wpa_supplicant sbin/hostapd sbin/iwconfig mnt/config/wifi/rtw_simple_config; do
  [ -e "$root/$p" ] || ln -s "$bin/${p##*/}" "$root/$p"
done
[ -e "$root/opt/ipnc/wifi_ko/rtl8188fu.ko" ] || printf 'rtl8188fu driver module (host stand-in)\n' >"$root/opt/ipnc/wifi_ko/rtl8188fu.ko"
[ -e "$root/opt/ipnc/wpa_supplicant.conf" ] ||
  printf 'ctrl_interface=/var/run/wpa_supplicant\nupdate_config=1\n' >"$root/opt/ipnc/wpa_supplicant.conf"
[ -e "$root/mnt/config/wifi/hostapd.conf" ] ||
  printf 'interface=wlan0\nssid=camera\nchannel=6\nhw_mode=g\n' >"$root/mnt/config/wifi/hostapd.conf"

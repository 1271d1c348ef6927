# The Wi-Fi air model shared by the Wi-Fi stand-ins (sourced after
# standin.sh). Everything lives in the device root, under var/lib/wifi-air:
#
#   scene        what is on the air, written by the test or by hand; one item
#                a line, fields separated by one tab each (empty fields
#                allowed), '#' lines ignored:
#                  ap     SSID  SECURITY  PASSPHRASE  QUALITY  [BSSID]
#                  phone  SSID  PASSPHRASE
#                  smart  SSID  PASSPHRASE  [DELAY]
#                SECURITY is open, wep, wpa, wpa2 or wpa/wpa2; QUALITY the
#                link quality out of 100 that scans and the signal level
#                show; "phone" is a phone that joins an access point of that
#                SSID and passphrase (the camera's own); "smart" is what a
#                smart-config run receives, DELAY seconds (default 2) after it
#                starts.
#   link.IF      the interface's association, kept by the program that owns
#                it (wpa_supplicant: mode=managed; hostapd: mode=master):
#                lines mode=, ssid=, bssid=, pid=. It counts only while that
#                pid lives, so a killed program leaves no association behind.
#   modules      the driver modules insmod loaded, one name a line.
air_dir=$standin_root/var/lib/wifi-air
[ -d "$air_dir" ] || mkdir -p "$air_dir"

# Splits $1 on tabs into the array air_f, keeping empty fields.
air_split() {
  local rest=$1
  air_f=()
  while [[ $rest == *$'\t'* ]]; do
    air_f+=("${rest%%$'\t'*}")
    rest=${rest#*$'\t'}
  done
  air_f+=("$rest")
}

# The scene's access points into the arrays ap_ssid, ap_sec, ap_pass,
# ap_quality and ap_bssid; its phone into phone_ssid / phone_pass (phone=1
# when there is one) and its smart-config delivery into smart_ssid /
# smart_pass / smart_delay (smart=1 when there is one).
air_scene() {
  ap_ssid=() ap_sec=() ap_pass=() ap_quality=() ap_bssid=()
  phone=0 smart=0 phone_ssid="" phone_pass="" smart_ssid="" smart_pass="" smart_delay=2
  [ -f "$air_dir/scene" ] || return 0
  local line n=0
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in '' | '#'*) continue ;; esac
    air_split "$line"
    case ${air_f[0]} in
      ap)
        n=$((n + 1))
        ap_ssid+=("${air_f[1]-}")
        ap_sec+=("${air_f[2]:-open}")
        ap_pass+=("${air_f[3]-}")
        ap_quality+=("${air_f[4]:-50}")
        if [ -n "${air_f[5]-}" ]; then
          ap_bssid+=("${air_f[5]}")
        else
          printf -v REPLY '02:00:00:00:%02X:%02X' $((n / 256)) $((n % 256))
          ap_bssid+=("$REPLY")
        fi
        ;;
      phone) phone=1 phone_ssid=${air_f[1]-} phone_pass=${air_f[2]-} ;;
      smart) smart=1 smart_ssid=${air_f[1]-} smart_pass=${air_f[2]-} smart_delay=${air_f[3]:-2} ;;
    esac
  done <"$air_dir/scene"
}

# Index of the scene's first access point named $1 in REPLY; false when none.
air_find_ap() {
  local i
  for i in "${!ap_ssid[@]}"; do
    if [ "${ap_ssid[$i]}" = "$1" ]; then
      REPLY=$i
      return 0
    fi
  done
  return 1
}

# True while process $1 runs (a process that has ended but is not yet reaped
# does not count).
air_alive() {
  local stat
  [ -n "$1" ] && read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ] && [ "${stat%% *}" != X ]
}

# The association of interface $1 into link_mode, link_ssid, link_bssid and
# link_pid; false (and all empty) when there is none or its owner has ended.
air_link_read() {
  link_mode="" link_ssid="" link_bssid="" link_pid=""
  local f=$air_dir/link.$1 line
  [ -f "$f" ] || return 1
  while IFS= read -r line; do
    case $line in
      mode=*) link_mode=${line#mode=} ;;
      ssid=*) link_ssid=${line#ssid=} ;;
      bssid=*) link_bssid=${line#bssid=} ;;
      pid=*) link_pid=${line#pid=} ;;
    esac
  done <"$f"
  if ! air_alive "$link_pid"; then
    link_mode="" link_ssid="" link_bssid="" link_pid=""
    return 1
  fi
}

# Writes the association of interface $1: mode, ssid, bssid, owner pid.
air_link_write() {
  printf 'mode=%s\nssid=%s\nbssid=%s\npid=%s\n' "$2" "$3" "$4" "$5" >"$air_dir/link.$1.new"
  mv -f "$air_dir/link.$1.new" "$air_dir/link.$1"
}

# Removes the association of interface $1 when pid $2 (if given) owns it.
air_link_clear() {
  local f=$air_dir/link.$1 line
  if [ -n "${2-}" ] && [ -f "$f" ]; then
    while IFS= read -r line; do
      case $line in pid=*) [ "${line#pid=}" = "$2" ] || return 0 ;; esac
    done <"$f"
  fi
  rm -f "$f"
}

# True when interface $1 exists in this process's network namespace.
air_if_exists() {
  local line
  while IFS= read -r line; do
    line=${line#"${line%%[! ]*}"}
    [ "${line%%:*}" = "$1" ] && return 0
  done </proc/net/dev
  return 1
}

# The air namespace beside this camera namespace (netns_guard.sh sourced
# first) into REPLY; false when there is none.
air_ns() {
  REPLY=air-${standin_ns#camd-}
  [ -e "/run/netns/$REPLY" ]
}

# The air end of the camera's Wi-Fi link up or down ($1); nothing without air.
air_carrier() {
  air_ns || return 0
  ip -n "$REPLY" link set air0 "$1" 2>/dev/null || true
}

# Lines of a configuration file in the form key=value (blanks before the key
# ignored): the value of key $2 in file $1 into REPLY, the text between the
# first and the last double quote when it is quoted; false when missing.
air_conf_value() {
  local line found=1
  REPLY=""
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line#"${line%%[! $'\t']*}"}
    case $line in
      "$2="*)
        REPLY=${line#"$2="}
        found=0
        ;;
    esac
  done <"$1"
  if [ "$found" = 0 ] && [[ $REPLY == \"*\" ]]; then
    REPLY=${REPLY#\"}
    REPLY=${REPLY%\"}
  fi
  return $found
}

# Whether a station that knows passphrase $2 ("" for none) may join access
# point index $1 of the scene.
air_auth_ok() {
  if [ "${ap_sec[$1]}" = open ]; then
    [ -z "$2" ]
  else
    [ -n "$2" ] && [ "$2" = "${ap_pass[$1]}" ]
  fi
}

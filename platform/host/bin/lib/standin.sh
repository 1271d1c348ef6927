# Shared by the host stand-ins of board programs (sourced, not run).
# A stand-in acts only inside the device root named by CAMD_ROOT: without one
# it refuses to do anything, so it can never touch the machine itself.

standin_name=$(basename "$0")
if [ -z "${CAMD_ROOT:-}" ] || [ ! -d "$CAMD_ROOT" ]; then
  echo "$standin_name: CAMD_ROOT is not a device root, refusing to act" >&2
  exit 1
fi
standin_root=${CAMD_ROOT%/}

# The camera's view of a path: a host path inside the root loses the root
# prefix; anything else is taken as a camera path already.
standin_cam() {
  case "$1" in
    "$standin_root") echo / ;;
    "$standin_root"/*) echo "${1#"$standin_root"}" ;;
    *) echo "$1" ;;
  esac
}

# The host file behind a path (always inside the root).
standin_host() {
  local cam
  cam=$(standin_cam "$1")
  case "$cam" in
    /*) echo "$standin_root$cam" ;;
    *) echo "$standin_root/$cam" ;;
  esac
}

# Appends one line "name arg ..." (arguments in the camera's view) to the call log.
standin_log() {
  local line=$standin_name a
  for a in "$@"; do
    case "$a" in
      /*) line+=" $(standin_cam "$a")" ;;
      *) line+=" $a" ;;
    esac
  done
  mkdir -p "$standin_root/var/log"
  printf '%s\n' "$line" >>"$standin_root/var/log/standins.log"
}

# Where mounted file systems keep their content while unmounted, by device name.
standin_store() { echo "$standin_root/var/lib/standins/fs/$(basename "$(standin_cam "$1")")"; }

# The mount table the firmware reads ("/proc/mounts"), one "dev dir type opts 0 0"
# line per mount, in the camera's view.
standin_mtab="$standin_root/proc/mounts"

# A camera path without trailing slashes ("/mnt/npc/" -> "/mnt/npc").
standin_norm() {
  local p
  p=$(standin_cam "$1")
  while [ "${#p}" -gt 1 ] && [ "${p%/}" != "$p" ]; do p=${p%/}; done
  echo "$p"
}

# Moves the content of folder $1 into folder $2 (made empty first).
standin_move_content() {
  rm -rf "$2"
  mkdir -p "$2"
  if [ -d "$1" ]; then
    find "$1" -mindepth 1 -maxdepth 1 -exec mv -t "$2" {} +
  fi
}

# Where a mount point's own content waits while something is mounted over it.
standin_under() { echo "$standin_root/var/lib/standins/under$(standin_norm "$1")"; }

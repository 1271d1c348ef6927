# Shared by the host stand-ins of board programs (sourced, not run).
# A stand-in acts only inside the device root named by CAMD_ROOT: without one
# it refuses to do anything, so it can never touch the machine itself.
#
# The helpers are plain bash without sub-processes: a stand-in runs dozens of
# times in a test, and on a loaded machine every started process costs.
# Each helper stores its answer in the variable REPLY; the standin_cam,
# standin_host, standin_norm, standin_store and standin_under forms that print
# it remain for callers that use $(...).

standin_name=${0##*/}
if [ -z "${CAMD_ROOT:-}" ] || [ ! -d "$CAMD_ROOT" ]; then
  echo "$standin_name: CAMD_ROOT is not a device root, refusing to act" >&2
  exit 1
fi
standin_root=${CAMD_ROOT%/}

# The camera's view of a path: a host path inside the root loses the root
# prefix; anything else is taken as a camera path already.
standin_cam_r() {
  case "$1" in
    "$standin_root") REPLY=/ ;;
    "$standin_root"/*) REPLY=${1#"$standin_root"} ;;
    *) REPLY=$1 ;;
  esac
}

# The host file behind a path (always inside the root).
standin_host_r() {
  standin_cam_r "$1"
  case "$REPLY" in
    /*) REPLY=$standin_root$REPLY ;;
    *) REPLY=$standin_root/$REPLY ;;
  esac
}

# A camera path without trailing slashes ("/mnt/npc/" -> "/mnt/npc").
standin_norm_r() {
  standin_cam_r "$1"
  while [ "${#REPLY}" -gt 1 ] && [ "${REPLY%/}" != "$REPLY" ]; do REPLY=${REPLY%/}; done
}

# Where mounted file systems keep their content while unmounted, by device name.
standin_store_r() {
  standin_norm_r "$1"
  REPLY=$standin_root/var/lib/standins/fs/${REPLY##*/}
}

# Where a mount point's own content waits while something is mounted over it.
standin_under_r() {
  standin_norm_r "$1"
  REPLY=$standin_root/var/lib/standins/under$REPLY
}

standin_cam() { standin_cam_r "$1"; echo "$REPLY"; }
standin_host() { standin_host_r "$1"; echo "$REPLY"; }
standin_norm() { standin_norm_r "$1"; echo "$REPLY"; }
standin_store() { standin_store_r "$1"; echo "$REPLY"; }
standin_under() { standin_under_r "$1"; echo "$REPLY"; }

# Appends one line "name arg ..." (arguments in the camera's view) to the call log.
standin_log() {
  local line=$standin_name a
  for a in "$@"; do
    case "$a" in
      /*) standin_cam_r "$a"; line+=" $REPLY" ;;
      *) line+=" $a" ;;
    esac
  done
  [ -d "$standin_root/var/log" ] || mkdir -p "$standin_root/var/log"
  printf '%s\n' "$line" >>"$standin_root/var/log/standins.log"
}

# The mount table the firmware reads ("/proc/mounts"), one "dev dir type opts 0 0"
# line per mount, in the camera's view.
standin_mtab="$standin_root/proc/mounts"

# Reads the mount table into the array standin_mounts (one line each; none
# when the table is missing).
standin_mtab_read() {
  standin_mounts=()
  [ -e "$standin_mtab" ] || return 0
  local l
  while IFS= read -r l || [ -n "$l" ]; do
    [ -n "$l" ] && standin_mounts+=("$l")
  done <"$standin_mtab"
}

# Writes the array standin_mounts back as the mount table.
standin_mtab_write() {
  if [ ${#standin_mounts[@]} -gt 0 ]; then
    printf '%s\n' "${standin_mounts[@]}" >"$standin_mtab.new"
  else
    : >"$standin_mtab.new"
  fi
  mv -f "$standin_mtab.new" "$standin_mtab"
}

# A mount table field as the kernel writes it: blanks, tabs, newlines and
# backslashes as octal escapes ("/mnt/my card" -> "/mnt/my\040card"), and back.
standin_mtab_escape_r() {
  local s=${1//\\/\\134}
  s=${s// /\\040}
  s=${s//$'\t'/\\011}
  REPLY=${s//$'\n'/\\012}
}
standin_mtab_unescape_r() {
  local s=${1//\\040/ }
  s=${s//\\011/$'\t'}
  s=${s//\\012/$'\n'}
  REPLY=${s//\\134/\\}
}

# A device file with content is a disk image (a TF card made by mkfs.fat) whose
# files mtools reads and writes; an empty one stands for a flash partition
# whose files are kept under var/lib/standins/fs while it is not mounted.
standin_is_image() { [ -f "$1" ] && [ -s "$1" ]; }
export MTOOLS_SKIP_CHECK=1

# The device is write-protected (the card's lock switch): a marker file.
standin_locked() {
  standin_norm_r "$1"
  [ -e "$standin_root/var/lib/standins/wp/${REPLY##*/}" ]
}

# Copies the files of image $1 into folder $2.
standin_image_extract() {
  local entries
  entries=$(mdir -b -i "$1" ::/ 2>/dev/null) || return 1
  [ -z "$entries" ] || mcopy -s -n -m -Q -i "$1" '::/*' "$2/" >/dev/null 2>&1
}

# Replaces the files of image $2 by those of folder $1.
standin_image_store() {
  local e
  while IFS= read -r e; do
    case "$e" in
      */) mdeltree -i "$2" "$e" >/dev/null 2>&1 ;;
      ?*) mdel -i "$2" "$e" >/dev/null 2>&1 ;;
    esac
  done < <(mdir -b -i "$2" ::/ 2>/dev/null)
  standin_entries "$1"
  [ ${#standin_items[@]} -eq 0 ] || mcopy -s -Q -i "$2" "${standin_items[@]}" ::/ >/dev/null
}

# The entries of folder $1, hidden ones too, into the array standin_items.
standin_entries() {
  local ng=-u dg=-u
  shopt -q nullglob && ng=-s
  shopt -q dotglob && dg=-s
  shopt -s nullglob dotglob
  standin_items=("$1"/*)
  shopt "$ng" nullglob
  shopt "$dg" dotglob
}

# Moves the content of folder $1 into folder $2, which holds nothing else
# afterwards.
standin_move_content() {
  if [ -d "$2" ] && [ ! -L "$2" ]; then
    standin_empty_dir "$2"
  else
    rm -rf "$2"
    mkdir -p "$2"
  fi
  [ -d "$1" ] || return 0
  standin_entries "$1"
  [ ${#standin_items[@]} -eq 0 ] || mv -t "$2" -- "${standin_items[@]}"
}

# Removes everything inside folder $1, keeping the folder.
standin_empty_dir() {
  standin_entries "$1"
  [ ${#standin_items[@]} -eq 0 ] || rm -rf -- "${standin_items[@]}"
}

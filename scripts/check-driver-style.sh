#!/usr/bin/env bash
# The kernel coding style of driver/ (or of the folder given): the kernel's
# own checker, checkpatch.pl, finds no error and no warning but those listed
# below; clang-format with driver/.clang-format leaves every source as it is;
# and the rules neither covers hold: no // comment but the SPDX line, a block
# comment over several lines ends with "*/" on a line of its own, and Kbuild
# names every source of the module. Run by the test suite; prints each fault
# and fails on any. checkpatch.pl comes from the kernel source package that
# scripts/setup.sh installs (CHECKPATCH names another copy).
set -uo pipefail
shopt -s nullglob
top=$(cd "$(dirname "$0")/.." && pwd)
cd "${1:-$top/driver}" || exit 1
status=0
sources=(*.c *.h)
uapi=()
[ -f uapi/vantrx_ioctl.h ] && uapi=(uapi/vantrx_ioctl.h)

checkpatch=${CHECKPATCH:-/usr/local/share/checkpatch/checkpatch.pl}
if [ ! -f "$checkpatch" ]; then
  echo "check-driver-style: no $checkpatch (scripts/setup.sh installs it)"
  exit 1
fi
# Warnings a kernel reviewer of this driver accepts:
# - CONSIDER_COMPLETION: its semaphores count (queued packets, free slots,
#   confirmations) and are also taken with down_trylock and in timed steps;
# - OOM_MESSAGE: the probe names the allocation that failed;
# - QUOTED_WHITESPACE_BEFORE_NEWLINE: /proc/vantrx/info is read as it is;
# - PREFER_DEFINED_ATTRIBUTE_MACRO, in the uapi header only: user space has
#   no __packed.
run_checkpatch() {
  local ignore=$1
  shift
  [ $# -eq 0 ] && return 0
  # A few checkers side by side: it takes about half a second a file.
  printf '%s\n' "$@" | xargs -P 4 -n 6 perl "$checkpatch" --no-tree -f --terse --show-types \
    --no-summary --max-line-length=80 --ignore "$ignore"
}
common=CONSIDER_COMPLETION,OOM_MESSAGE,QUOTED_WHITESPACE_BEFORE_NEWLINE
if ! out=$( { run_checkpatch "$common" "${sources[@]}"; run_checkpatch "$common,PREFER_DEFINED_ATTRIBUTE_MACRO" "${uapi[@]}"; } 2>&1) || [ -n "$out" ]; then
  echo "$out" | sed 's|^|checkpatch: |'
  status=1
fi

# One run for all files; only when it finds a fault, one per file to name them.
if ! clang-format --style=file --dry-run --Werror "${sources[@]}" "${uapi[@]}" >/dev/null 2>&1; then
  for f in "${sources[@]}" "${uapi[@]}"; do
    if ! out=$(clang-format --style=file --dry-run --Werror "$f" 2>&1); then
      echo "$out" | head -20
      echo "$f: not in the kernel's style (clang-format --style=file -i $f)"
    fi
  done
  status=1
fi

if ! awk '
  function fault(msg) { printf "%s:%d: %s\n", FILENAME, FNR, msg; bad = 1 }
  FNR == 1 { in_comment = 0 }
  {
    line = $0
    spdx = FNR == 1 && line ~ /^\/\/ SPDX-License-Identifier: /
    if (!in_comment && !spdx && line ~ /(^|[;{})][ \t]*)\/\//) fault("// comment")
    if (in_comment && line ~ /\*\// && line !~ /^[ \t]*\*\/[ \t]*$/) fault("*/ of a block comment not on a line of its own")
    if (!in_comment && line ~ /\/\*/ && line !~ /\*\//) in_comment = 1
    else if (in_comment && line ~ /\*\//) in_comment = 0
  }
  END { exit bad }' "${sources[@]}" "${uapi[@]}"; then
  status=1
fi

for f in *.c; do
  if ! grep -q "\b${f%.c}\.o\b" Kbuild; then
    echo "Kbuild: $f is not built"
    status=1
  fi
done
for o in $(grep -o '[a-z0-9_]*\.o' Kbuild | grep -v '^vantrx\.o$'); do
  if [ ! -f "${o%.o}.c" ]; then
    echo "Kbuild: no source for $o"
    status=1
  fi
done

[ $status -eq 0 ] && echo "$(basename "$PWD")/: kernel style holds"
exit $status

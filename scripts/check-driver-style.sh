#!/usr/bin/env bash
# The kernel coding style of driver/: clang-format with driver/.clang-format
# must leave every source as it is, and the rules it does not cover hold:
# no // comments, a block comment over several lines ends with "*/" on a line
# of its own, a line longer than 80 columns only for a string that must not be
# split, every printk with a level, and Kbuild names every source of the
# module. Run by the test suite; prints each fault and fails on any.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/driver" || exit 1
status=0

for f in *.c *.h uapi/vantrx_ioctl.h; do
  if ! out=$(clang-format --style=file --dry-run --Werror "$f" 2>&1); then
    echo "$out" | head -20
    echo "driver/$f: not in the kernel's style (clang-format --style=file -i driver/$f)"
    status=1
  fi
done

if ! awk '
  function fault(msg) { printf "driver/%s:%d: %s\n", FILENAME, FNR, msg; bad = 1 }
  FNR == 1 { in_comment = 0 }
  {
    line = $0
    if (!in_comment && line ~ /(^|[;{})][ \t]*)\/\//) fault("// comment")
    if (in_comment && line ~ /\*\// && line !~ /^[ \t]*\*\/[ \t]*$/) fault("*/ of a block comment not on a line of its own")
    if (!in_comment && line ~ /\/\*/ && line !~ /\*\//) in_comment = 1
    else if (in_comment && line ~ /\*\//) in_comment = 0
    expanded = line
    col = 0; out = ""
    for (i = 1; i <= length(expanded); i++) {
      c = substr(expanded, i, 1)
      if (c == "\t") { n = 8 - col % 8; col += n } else col++
    }
    if (col > 80 && line !~ /"/) fault("longer than 80 columns")
    if (line ~ /[ \t]+$/) fault("trailing white space")
    if (line ~ /(^|[^_a-z])printk\(/ && line !~ /printk\(KERN_/) fault("printk without a level")
  }
  END { exit bad }' *.c *.h uapi/vantrx_ioctl.h; then
  status=1
fi

for f in *.c; do
  if ! grep -q "\b${f%.c}\.o\b" Kbuild; then
    echo "driver/Kbuild: $f is not built"
    status=1
  fi
done
for o in $(grep -o '[a-z0-9_]*\.o' Kbuild | grep -v '^vantrx\.o$'); do
  if [ ! -f "${o%.o}.c" ]; then
    echo "driver/Kbuild: no source for $o"
    status=1
  fi
done

[ $status -eq 0 ] && echo "driver/: kernel style holds"
exit $status

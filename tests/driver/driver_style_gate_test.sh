#!/usr/bin/env bash
# The driver's style gate fails on what the kernel's checker finds and
# clang-format lets through (a designated initializer indented with spaces,
# no blank line after declarations, no SPDX line), and passes the same file
# once it is right.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$top/driver/.clang-format" "$dir/"
echo 'obj-m := demo.o' >"$dir/Kbuild"

cat >"$dir/demo.c" <<'C'
/* A platform driver. */
#include <linux/platform_device.h>

static int demo_probe(struct platform_device *pdev)
{
	int i, rc = 0;
	for (i = 0; i < 4; i++)
		rc += i;
	return rc;
}

static struct platform_driver demo_driver = {
    .probe = demo_probe,
    .driver =
        {
            .name = "demo",
        },
};
C
# clang-format leaves it as it is: the gate used to let it through.
cp "$dir/demo.c" "$dir/demo.orig"
clang-format --style=file -i "$dir/demo.c"
if ! cmp -s "$dir/demo.c" "$dir/demo.orig"; then
  echo "FAIL: clang-format changes the faulty file; the case shows nothing"
  exit 1
fi
rm "$dir/demo.orig"
fail=0
out=$("$top/scripts/check-driver-style.sh" "$dir" 2>&1)
if [ $? -eq 0 ]; then
  echo "FAIL: the gate passed a file checkpatch rejects"
  fail=1
fi
for fault in ERROR:CODE_INDENT ERROR:OPEN_BRACE WARNING:LINE_SPACING WARNING:SPDX_LICENSE_TAG; do
  if ! grep -q "demo.c:[0-9]*: $fault" <<<"$out"; then
    echo "FAIL: $fault not reported"
    fail=1
  fi
done

cat >"$dir/demo.c" <<'C'
// SPDX-License-Identifier: GPL-2.0-or-later
/* A platform driver. */
#include <linux/platform_device.h>

static int demo_probe(struct platform_device *pdev)
{
	int i, rc = 0;

	for (i = 0; i < 4; i++)
		rc += i;
	return rc;
}

static struct platform_driver demo_driver = {
	.probe = demo_probe,
	.driver = {
		.name = "demo",
	},
};
C
if ! out2=$("$top/scripts/check-driver-style.sh" "$dir" 2>&1); then
  echo "FAIL: the gate refused a file in the kernel's style"
  echo "$out2"
  fail=1
fi
[ $fail -ne 0 ] && echo "$out"
[ $fail -eq 0 ] && echo "style gate: catches what checkpatch finds"
exit $fail

#!/usr/bin/env bash
# The OSD's TrueType font where osd_info.font_library points by default
# ("/mnt/upgrade/font_ttf/simsun.ttf"): a link to a font of the machine's
# Debian packages (scripts/setup.sh). DejaVu Sans Condensed keeps the digits
# about half a font size wide, so the time text fits the regions that the
# camera sizes for that. Tests that want another font (or none) replace it in
# their own root.
set -euo pipefail
root=${1:?usage: 60-font.sh ROOT}
font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf
dir="$root/mnt/upgrade/font_ttf"
[ -d "$dir" ] || mkdir -p "$dir"
[ -e "$dir/simsun.ttf" ] || [ -L "$dir/simsun.ttf" ] || ln -s "$font" "$dir/simsun.ttf"

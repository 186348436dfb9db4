#!/bin/sh
# Makes the Windows program icon from the theme's renderings, with the sizes
# Windows asks for at 125 and 150 % (20, 24 and 40 pixels) scaled down from
# 256. The 256 pixels stay PNG, as Windows reads them; the others are
# bitmaps, which every reader takes.
#   make-icon.sh ICONS-FOLDER OUTPUT.ico
set -eu
icons=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 20 24 40; do
    convert "$icons/tramsel-256.png" -filter Lanczos -resize "${size}x$size" "PNG32:$work/tramsel-$size.png"
done
icotool -c -o "$out" "$icons/tramsel-16.png" "$work/tramsel-20.png" "$work/tramsel-24.png" \
    "$icons/tramsel-32.png" "$work/tramsel-40.png" "$icons/tramsel-48.png" \
    "$icons/tramsel-64.png" "$icons/tramsel-128.png" -r "$icons/tramsel-256.png"

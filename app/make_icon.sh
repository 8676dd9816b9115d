#!/usr/bin/env bash
# Draws the program's icon (a chip receiving a download) and writes quarzel.png and quarzel.ico.
# Needs ImageMagick; run by hand when the icon changes, the results are checked in.
set -euo pipefail
cd "$(dirname "$0")"
pins=()
for i in 0 1 2 3 4; do
    a=$((80 + i * 24)) b=$((80 + i * 24 + 10))
    pins+=(-draw "rectangle $a,44 $b,64" -draw "rectangle $a,192 $b,212"
           -draw "rectangle 44,$a 64,$b" -draw "rectangle 192,$a 212,$b")
done
convert -size 256x256 xc:none \
    -fill '#1f5f8b' -draw 'roundrectangle 8,8 248,248 40,40' \
    -fill '#d9dde2' "${pins[@]}" \
    -fill '#23272e' -draw 'roundrectangle 62,62 194,194 10,10' \
    -fill '#ffd34d' -draw 'polygon 114,80 142,80 142,128 164,128 128,172 92,128 114,128' \
    -draw 'rectangle 92,178 164,186' \
    quarzel.png
convert quarzel.png -define icon:auto-resize=256,48,32,16 quarzel.ico

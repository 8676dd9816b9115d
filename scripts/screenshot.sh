#!/usr/bin/env bash
# Saves PNGs of the window under a virtual X server, in German and English at the scale factors 1,
# 1.25, 1.5 and 2 (QT_SCALE_FACTOR): every tab of the normal window (the memory view holding the
# example firmware), the package window without the password row (50 pixels lower), the minimal
# package window, and a run of the minimal package window against a device that does not answer:
# the power-on notice, each message box (the last one the failure with its hint) and the result.
# The pictures come from quarzel-probe, the window with the screenshot hooks.
# Usage: scripts/screenshot.sh [output folder]   (default: build/screenshots)
#   QUARZEL_SCREENSHOT_SCALES="1 2" and QUARZEL_SCREENSHOT_LANGS="de" choose fewer pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
source scripts/lib.sh
build=build/run
quarzel_configure run >/dev/null
quarzel_build run >/dev/null

work=$(mktemp -d)
export QUARZEL_PORTS_DIR="$work/ports"
# Only the simulated device in the port list, so the package starts on it.
mkdir -p "$work/sys"
export QUARZEL_SYSFS_ROOT="$work/sys"
# The device answers no password of ours: the run waits through its attempts, then fails.
sim=""
trap '[ -z "$sim" ] || { kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; }; rm -rf "$work"' EXIT
quarzel_start_sim "$work/devsim.out" /dev/stderr "$build/sim/quarzel-devsim" --com 42 --password Anderes
sim=$SIM_PID

mkdir -p "$out"
cp examples/blink/blink.hex "$work/blink.hex"
paket() { # name, switches
  mkdir -p "$work/$1"
  cp examples/blink/blink.hex "$work/$1/blink.hex"
  printf '[Quarzel]\nFirmwareFilename=blink.hex\n[Advanced]\nEnabled=1\nConnectTries=5\n[PaketMode]\nEnabled=1\n%b' \
    "$2" >"$work/$1/Quarzel.ini"
}
paket lower 'LockPassword=1\nHidePassword=1\nHideAdvancedMode=1\n'
paket minimal 'MiniGUI=1\n'
printf '[Quarzel]\nComPort=42\nFirmwareFilename=%s\n[Advanced]\nEnabled=1\nShowMemory=1\n' "$work/blink.hex" >"$work/normal.ini"

shoot() { # scale, language, prefix, argument[, run]
  QUARZEL_SCREENSHOT_DIR="$out" QUARZEL_SCREENSHOT_PREFIX="$3" QUARZEL_SCREENSHOT_RUN="${5:-}" \
    QT_SCALE_FACTOR="$1" xvfb-run -a -s "-screen 0 1600x1200x24" "$build/app/quarzel-probe" --lang "$2" "$4" ||
    echo "screenshot $3 failed" >&2
}
for scale in ${QUARZEL_SCREENSHOT_SCALES:-1 1.25 1.5 2}; do
  for lang in ${QUARZEL_SCREENSHOT_LANGS:-de en}; do
    tag="${scale/./}-$lang"
    shoot "$scale" "$lang" "$tag-normal" "$work/normal.ini"
    shoot "$scale" "$lang" "$tag-loaded" "$work/blink.hex"
    shoot "$scale" "$lang" "$tag-lower" "$work/lower/Quarzel.ini"
    shoot "$scale" "$lang" "$tag-minimal" "$work/minimal/Quarzel.ini" run
  done
done
ls -1 "$out"/*.png

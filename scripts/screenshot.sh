#!/usr/bin/env bash
# Saves a PNG of every tab of the window under a virtual X server: the normal window, the window
# of a package without the password row (50 pixels lower) and the minimal package window.
# Usage: scripts/screenshot.sh [output folder]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARZEL_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target quarzel quarzel-devsim >/dev/null

work=$(mktemp -d)
export QUARZEL_PORTS_DIR="$work/ports"
"$build/sim/quarzel-devsim" --com 42 >"$work/devsim.out" &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q '^COM COM42' "$work/devsim.out" 2>/dev/null && break; sleep 0.1; done

mkdir -p "$out"
cp examples/blink/blink.hex "$work/blink.hex"
paket() { # name, switches
  mkdir -p "$work/$1"
  cp examples/blink/blink.hex "$work/$1/blink.hex"
  printf '[Quarzel]\nFirmwareFilename=blink.hex\n[PaketMode]\nEnabled=1\n%b' "$2" >"$work/$1/Quarzel.ini"
}
paket lower 'LockPassword=1\nHidePassword=1\nHideAdvancedMode=1\n'
paket minimal 'MiniGUI=1\n'
printf '[Quarzel]\nComPort=42\n[Advanced]\nEnabled=1\nShowMemory=1\n' >"$work/normal.ini"

shoot() { # prefix, argument
  QUARZEL_SCREENSHOT_DIR="$out" QUARZEL_SCREENSHOT_PREFIX="$1" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/app/quarzel" "$2"
}
shoot normal "$work/normal.ini"
shoot normal-loaded "$work/blink.hex"
shoot lower "$work/lower/Quarzel.ini"
shoot minimal "$work/minimal/Quarzel.ini"
ls -1 "$out"/*.png

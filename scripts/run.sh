#!/usr/bin/env bash
# Builds Quarzel and opens the window on a simulated device: quarzel-devsim is linked as COM42 in a
# temporary port folder and Quarzel starts with the example firmware. Without a display the same
# update runs through quarzel-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bash scripts/setup.sh

build=build/run
quarzel_configure run >/dev/null
quarzel_build run

ports=$(mktemp -d)
export QUARZEL_PORTS_DIR="$ports"

sim=""
cleanup() { [ -z "$sim" ] || { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }; rm -rf "$ports"; }
trap cleanup EXIT
quarzel_start_sim "$ports/devsim.out" /dev/stderr "$build/sim/quarzel-devsim" --com 42
sim=$SIM_PID
# A copy of the example firmware, so the update log lands in the temporary folder.
firmware="$ports/blink.hex"
cp examples/blink/blink.hex "$firmware"
echo "Simulated device: $SIM_PORT as COM42 (port folder $ports)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are empty): running the update with quarzel-cli instead."
  "$build/cli/quarzel-cli" update --port COM42 "$firmware"
else
  # A settings file of its own that selects COM42 and names the firmware, so the user only presses
  # "Update starten!" (and the real settings beside the program stay untouched).
  printf '[Quarzel]\nComPort=42\nFirmwareFilename=%s\n' "$firmware" >"$ports/Quarzel.ini"
  echo "Press \"Update starten!\" in the window."
  "$build/app/quarzel" "$ports/Quarzel.ini"
fi

#!/usr/bin/env bash
# Builds Quarzel and opens the window on a simulated device: quarzel-devsim is linked as COM42 in a
# temporary port folder and Quarzel starts with the example firmware. Without a display the same
# update runs through quarzel-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARZEL_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target quarzel quarzel-cli quarzel-devsim

ports=$(mktemp -d)
export QUARZEL_PORTS_DIR="$ports"

"$build/sim/quarzel-devsim" --com 42 >"$ports/devsim.out" &
sim=$!
cleanup() { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$ports"; }
trap cleanup EXIT
# A copy of the example firmware, so the update log lands in the temporary folder.
firmware="$ports/blink.hex"
cp examples/blink/blink.hex "$firmware"
for _ in $(seq 50); do
  grep -q '^COM COM42' "$ports/devsim.out" 2>/dev/null && break
  sleep 0.1
done
echo "Simulated device: $(head -n1 "$ports/devsim.out" | cut -d' ' -f2) as COM42 (port folder $ports)"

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

#!/usr/bin/env bash
# Start-up of the window until it is shown (quarzel-probe, the window with the start-up hooks:
# QUARZEL_QUIT_WHEN_SHOWN ends the program right then),
# off-screen, with the example firmware on the command line: time (hyperfine) and peak memory.
# Usage: bench/window_startup.sh [build folder]   (default: build/run)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
build=${1:-build/run}
quarzel_configure run -B "$build" >/dev/null
cmake --build "$build" --target quarzel-probe >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/blink/blink.hex "$work/"
export QT_QPA_PLATFORM=offscreen QUARZEL_QUIT_WHEN_SHOWN=1
hyperfine --warmup 3 --runs 20 "$build/app/quarzel-probe $work/blink.hex"
/usr/bin/time -v "$build/app/quarzel-probe" "$work/blink.hex" 2>&1 | grep -E "Maximum resident|Elapsed"

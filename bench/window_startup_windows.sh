#!/usr/bin/env bash
# Start-up of the Windows window under Wine: launch until its window is on the display (five runs),
# then launch to exit with QUARZEL_QUIT_WHEN_SHOWN (quarzel-probe.exe, the window with the start-up
# hooks, put beside quarzel.exe: it ends right then), from the zipped folder in a fresh prefix with a running wineserver, on a virtual X display,
# with the example firmware on the command line: time (hyperfine) and peak memory. For scale, the same
# for `quarzel-cli.exe --version`, which is little more than Wine starting and ending a process.
# Usage: bench/window_startup_windows.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/lib.sh"
quarzel_windows_german
zip="$(bash "$ROOT/scripts/package-windows.sh" | tail -n1)"
work="$(mktemp -d)"
unset WINEPATH QT_QPA_PLATFORM
cleanup() {
    wineserver -k 2>/dev/null || true
    quarzel_stop_display
    rm -rf "$work"
}
quarzel_start_display "$work"
trap cleanup EXIT
quarzel_wine_prefix "$work/prefix" "$work"
# One port, so the window does not end at once for want of one.
quarzel_wine_serial_port 1
unzip -q "$zip" -d "$work"
dir="$(dirname "$(find "$work" -mindepth 2 -maxdepth 2 -name quarzel.exe)")"
cp "$ROOT/build/windows/app/quarzel-probe.exe" "$dir/"
cp "$ROOT/examples/blink/blink.hex" "$work/"
# Launch until the window is on the X display (what a user sees), five times.
for i in 1 2 3 4 5; do
    t0=$(date +%s%N)
    wine "$dir/quarzel.exe" "Z:${work//\//\\}\\blink.hex" >/dev/null 2>&1 &
    app=$!
    until xdotool search --onlyvisible --name '^Quarzel [0-9]' >/dev/null 2>&1; do sleep 0.02; done
    t1=$(date +%s%N)
    echo "launch to window shown, run $i: $(((t1 - t0) / 1000000)) ms"
    wine taskkill /f /im quarzel.exe >/dev/null 2>&1 || true
    wait "$app" 2>/dev/null || true
done
export QUARZEL_QUIT_WHEN_SHOWN=1
hyperfine --warmup 2 --runs 10 \
    "wine $dir/quarzel-probe.exe Z:${work//\//\\\\}\\\\blink.hex" \
    "wine $dir/quarzel-cli.exe --version"
/usr/bin/time -v wine "$dir/quarzel-probe.exe" "Z:${work//\//\\}\\blink.hex" 2>&1 | grep -E "Maximum resident|Elapsed"

#!/usr/bin/env bash
# Saves PNGs of the Windows window under Wine on a virtual X display, from the zipped folder as a user
# unzips it: every tab of the normal window (the memory view holding the example firmware), the
# package window without the password row (50 pixels lower) and the minimal package window.
#   bash scripts/screenshot-windows.sh [output folder]   (default: build/screenshots-windows)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$ROOT/build/screenshots-windows}")"
# shellcheck source=windows-build.sh
source "$ROOT/scripts/windows-build.sh"

zip="$(bash "$ROOT/scripts/package-windows.sh" | tail -n1)"
cmake -S "$ROOT" -B "$ROOT/build/windows-native" -G Ninja -DQUARZEL_GUI=OFF -DQUARZEL_TESTS=OFF >/dev/null
ninja -C "$ROOT/build/windows-native" quarzel-devsim >/dev/null
devsim="$ROOT/build/windows-native/sim/quarzel-devsim"

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH QT_QPA_PLATFORM
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

unzip -q "$zip" -d "$work"
app="$(find "$work" -mindepth 2 -maxdepth 2 -name quarzel.exe)"
start_virtual_display "$work"
pids+=("$XVFB_PID")
mkdir -p "$WINEPREFIX" "$out"
wineserver -p
wineboot -i >/dev/null 2>&1

# A simulated device as COM3, so the port list has an entry and the normal window is shown.
"$devsim" >"$work/devsim.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^PORT ' "$work/devsim.out" 2>/dev/null && break; sleep 0.05; done
ln -sfn "$(sed -n 's/^PORT //p' "$work/devsim.out")" "$WINEPREFIX/dosdevices/com3"
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial2' /t REG_SZ /d COM3 /f >/dev/null 2>&1

cp "$ROOT/examples/blink/blink.hex" "$work/blink.hex"
printf '[Quarzel]\r\nComPort=3\r\n[Advanced]\r\nEnabled=1\r\nShowMemory=1\r\n' >"$work/normal.ini"
paket() { # name, switches
    mkdir -p "$work/$1"
    cp "$ROOT/examples/blink/blink.hex" "$work/$1/blink.hex"
    printf '[Quarzel]\r\nFirmwareFilename=blink.hex\r\n[PaketMode]\r\nEnabled=1\r\n%b' "$2" >"$work/$1/Quarzel.ini"
}
paket lower 'LockPassword=1\r\nHidePassword=1\r\nHideAdvancedMode=1\r\n'
paket minimal 'MiniGUI=1\r\n'

shoot() { # prefix, argument, working folder
    (cd "$3" && QUARZEL_SCREENSHOT_DIR="$(printf 'Z:%s' "${out//\//\\}")" QUARZEL_SCREENSHOT_PREFIX="windows-$1" \
        timeout 120 wine "$app" "$2" >/dev/null 2>&1) || echo "screenshot $1 failed" >&2
}
shoot normal "$(printf 'Z:%s' "${work//\//\\}")\\normal.ini" "$work"
# Started with the firmware as its argument: the memory view shows it.
printf '[Quarzel]\r\nComPort=3\r\n[Advanced]\r\nEnabled=1\r\nShowMemory=1\r\n' >"$(dirname "$app")/Quarzel.ini"
shoot loaded "$(printf 'Z:%s' "${work//\//\\}")\\blink.hex" "$work"
shoot lower "Quarzel.ini" "$work/lower"
shoot minimal "Quarzel.ini" "$work/minimal"
ls -1 "$out"/*.png

#!/usr/bin/env bash
# Saves PNGs of the Windows window under Wine on a virtual X display, from the zipped folder as a user
# unzips it, in German and English at 100 %, 125 %, 150 % and 200 % (Wine's LogPixels 96, 120, 144,
# 192): every tab of the normal window (the memory view holding the example firmware), the package
# window without the password row (50 pixels lower), the minimal package window, and a run of the
# minimal package window against a device that does not answer: the power-on notice, each message
# box (the last one the failure with its hint) and the result. The pictures come from
# quarzel-probe.exe (the window with the screenshot hooks, built beside the package), put into the
# unzipped folder beside quarzel.exe.
#   bash scripts/screenshot-windows.sh [output folder]   (default: build/screenshots-windows)
#   QUARZEL_SCREENSHOT_DPIS="96 144" and QUARZEL_SCREENSHOT_LANGS="de" choose fewer pictures.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$ROOT/build/screenshots-windows}")"
# shellcheck source=lib.sh
source "$ROOT/scripts/lib.sh"
quarzel_windows_german

zip="$(bash "$ROOT/scripts/package-windows.sh" | tail -n1)"
quarzel_configure windows-native >/dev/null
quarzel_build windows-native >/dev/null
devsim="$ROOT/build/windows-native/sim/quarzel-devsim"

work="$(mktemp -d)"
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
app="$(dirname "$(find "$work" -mindepth 2 -maxdepth 2 -name quarzel.exe)")/quarzel-probe.exe"
cp "$ROOT/build/windows/app/quarzel-probe.exe" "$app"
quarzel_start_display "$work" 2560x1600
pids+=("$XVFB_PID")
mkdir -p "$out"
quarzel_wine_prefix "$work/prefix" "$work"

# A simulated device as COM1, the first port of the list, so the package starts on it. It answers
# no password of ours: the package's run waits through its attempts, then fails with its hint.
quarzel_start_sim "$work/devsim.out" /dev/null "$devsim" --password Anderes
pids+=("$SIM_PID")
quarzel_wine_com 1 "$SIM_PORT"
quarzel_wine_serial_port 1

cp "$ROOT/examples/blink/blink.hex" "$work/blink.hex"
printf '[Quarzel]\r\nComPort=1\r\n[Advanced]\r\nEnabled=1\r\nShowMemory=1\r\n' >"$work/normal.ini"
paket() { # name, switches
    mkdir -p "$work/$1"
    cp "$ROOT/examples/blink/blink.hex" "$work/$1/blink.hex"
    printf '[Quarzel]\r\nFirmwareFilename=blink.hex\r\n[Advanced]\r\nEnabled=1\r\nConnectTries=5\r\n[PaketMode]\r\nEnabled=1\r\n%b' \
        "$2" >"$work/$1/Quarzel.ini"
}
paket lower 'LockPassword=1\r\nHidePassword=1\r\nHideAdvancedMode=1\r\n'
paket minimal 'MiniGUI=1\r\n'
# Started with the firmware as its argument, the window reads the settings beside it: the memory
# view shows the firmware.
printf '[Quarzel]\r\nComPort=1\r\n[Advanced]\r\nEnabled=1\r\nShowMemory=1\r\n' >"$(dirname "$app")/Quarzel.ini"

shoot() { # prefix, language, argument, working folder[, run]
    (cd "$4" && QUARZEL_SCREENSHOT_DIR="$(printf 'Z:%s' "${out//\//\\}")" QUARZEL_SCREENSHOT_PREFIX="windows-$1" \
        QUARZEL_SCREENSHOT_RUN="${5:-}" timeout 180 wine "$app" --lang "$2" "$3" >/dev/null 2>&1) ||
        echo "screenshot $1 failed" >&2
}
for dpi in ${QUARZEL_SCREENSHOT_DPIS:-96 120 144 192}; do
    # The scale of every program started from now on, as the display settings of Windows set it.
    quarzel_wine_reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
    for lang in ${QUARZEL_SCREENSHOT_LANGS:-de en}; do
        tag="$((dpi * 100 / 96))-$lang"
        shoot "$tag-normal" "$lang" "$(printf 'Z:%s' "${work//\//\\}")\\normal.ini" "$work"
        shoot "$tag-loaded" "$lang" "$(printf 'Z:%s' "${work//\//\\}")\\blink.hex" "$work"
        shoot "$tag-lower" "$lang" "Quarzel.ini" "$work/lower"
        shoot "$tag-minimal" "$lang" "Quarzel.ini" "$work/minimal" run
    done
done
ls -1 "$out"/*.png

#!/usr/bin/env bash
# The shipped Windows folder as an end user meets it: unzipped into a fresh Wine prefix that has seen
# nothing of the build (so a DLL missing from the folder fails here), made into a package as a device
# maker does (package settings with the minimal window, firmware beside quarzel.exe), started from
# another working folder on a virtual X display, and its start button pressed with the mouse.
# Checks: the minimal window shows, the simulator behind the COM port receives exactly the firmware,
# the update log lies beside the firmware. Screenshots go to <work>/shots.
#   bash scripts/test-windows-folder.sh ZIP DEVSIM [WORK_DIR]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZIP="$(realpath "$1")"
DEVSIM="$(realpath "$2")"
WORK="$(realpath -m "${3:-$ROOT/build/windows-folder-test}")"
# shellcheck source=lib.sh
source "$ROOT/scripts/lib.sh"
quarzel_windows_german

log() { printf '== [folder %3ds] %s\n' "$SECONDS" "$*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    WINEPREFIX="$WORK/prefix" wineserver -k 2>/dev/null || true
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

[[ -d "$WORK/prefix" ]] && WINEPREFIX="$WORK/prefix" wineserver -k >/dev/null 2>&1 || true
rm -rf "$WORK"
mkdir -p "$WORK/shots" "$WORK/elsewhere"

# Only what the zip holds: no WINEPATH to the build's Qt or runtime DLLs.
unset WINEPATH DISPLAY WAYLAND_DISPLAY QT_PLUGIN_PATH QT_QPA_PLATFORM

log "Unzipping $(basename "$ZIP")"
unzip -q "$ZIP" -d "$WORK/unzipped"
folder="$(find "$WORK/unzipped" -mindepth 1 -maxdepth 1 -type d)"

# The device maker's package: the folder, the firmware beside quarzel.exe, package settings.
PAKET="$WORK/Paket"
cp -r "$folder" "$PAKET"
cp "$ROOT/examples/blink/blink.hex" "$PAKET/blink.hex"
printf '[Quarzel]\r\nFirmwareFilename=blink.hex\r\n[PaketMode]\r\nEnabled=1\r\nMiniGUI=1\r\n' >"$PAKET/Quarzel.ini"

quarzel_start_display "$WORK"
PIDS+=("$XVFB_PID")

log "Fresh Wine prefix"
quarzel_wine_prefix "$WORK/prefix" "$WORK"

# The simulated device behind the lowest COM port of this prefix, so the package's port list
# (whose first entry is selected) starts with it.
quarzel_start_sim "$WORK/devsim.out" "$WORK/devsim.err" "$DEVSIM" --once --flash-out "$WORK/flash.bin" ||
    fail "quarzel-devsim did not start"
PIDS+=("$SIM_PID")
rm -f "$WINEPREFIX"/dosdevices/com*
quarzel_wine_com 1 "$SIM_PORT"
quarzel_wine_serial_port 1

log "quarzel.exe started from $WORK/elsewhere"
(cd "$WORK/elsewhere" && exec wine "$PAKET/quarzel.exe") >"$WORK/quarzel.out" 2>&1 &
app=$!
PIDS+=($app)

window=""
for _ in $(seq 1 600); do
    window="$(xdotool search --onlyvisible --name '^Quarzel [0-9]' 2>/dev/null | head -n1 || true)"
    [[ -n "$window" ]] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
[[ -n "$window" ]] || fail "no Quarzel window appeared (output: $(cat "$WORK/quarzel.out"))"
sleep 1
title="$(xdotool getwindowname "$window")"
eval "$(xdotool getwindowgeometry --shell "$window")"
log "Window \"$title\" ${WIDTH}x${HEIGHT} at $X,$Y"
import -window root "$WORK/shots/package-minimal.png"
# The minimal window is 355 x 280 (its frame may add to it).
((WIDTH >= 355 && WIDTH < 400 && HEIGHT >= 280 && HEIGHT < 330)) || fail "not the minimal window: ${WIDTH}x${HEIGHT}"

# The start button: "Update starten!" in the middle of the minimal window's update group.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" $((WIDTH / 2 - 3)) $((HEIGHT - 280 + 160))
sleep 0.3
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1

# Answer the start question and the closing message with their default buttons.
done_at=""
boxes=0
for _ in $(seq 1 1200); do
    for box in $(xdotool search --onlyvisible --name '^Quarzel( - Nachricht)?$' 2>/dev/null || true); do
        boxes=$((boxes + 1))
        import -window root "$WORK/shots/box-$boxes.png"
        # No window manager on the virtual display: give the box the focus directly, then type.
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        sleep 0.3
        # A question ("Quarzel") is answered "Ja" (Alt+J), a message ("Quarzel - Nachricht") "OK".
        name="$(xdotool getwindowname "$box" 2>/dev/null || true)"
        if [[ "$name" == "Quarzel" ]]; then
            xdotool key alt+j 2>/dev/null || true
        else
            xdotool key Return 2>/dev/null || true
        fi
        log "Answered the box \"$name\""
        sleep 0.5
    done
    if [[ -s "$WORK/flash.bin" && -s "$PAKET/blink.hex_UpdateLog.txt" ]]; then
        done_at=$SECONDS
        break
    fi
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
import -window root "$WORK/shots/package-after-update.png"
[[ -n "$done_at" ]] || fail "the update did not finish (log: $(cat "$PAKET/blink.hex_UpdateLog.txt" 2>/dev/null))"

srec_cat "$PAKET/blink.hex" -intel -o "$WORK/blink.bin" -binary
cmp "$WORK/blink.bin" "$WORK/flash.bin" || fail "the simulator's flash differs from blink.hex"
log "Update log beside the firmware:"
tr -d '\r' <"$PAKET/blink.hex_UpdateLog.txt" | awk '{ print "    " $0 }'
grep -q 'Firmware-Update erfolgreich beendet!' "$PAKET/blink.hex_UpdateLog.txt" ||
    fail "the update log does not report success"

# A package never writes its settings file.
printf '[Quarzel]\r\nFirmwareFilename=blink.hex\r\n[PaketMode]\r\nEnabled=1\r\nMiniGUI=1\r\n' | cmp - "$PAKET/Quarzel.ini" ||
    fail "the package's settings file was changed"
log "Windows folder test passed"

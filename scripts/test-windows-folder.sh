#!/usr/bin/env bash
# The shipped Windows folder as an end user meets it: unzipped into a fresh Wine prefix that has seen
# nothing of the build (so a DLL missing from the folder fails here), made into a package as a device
# maker does (quarzel-cli.exe package from the folder: package settings with the minimal window and the
# firmware), that zip unzipped elsewhere, started from another working folder on a virtual X display,
# and its start button pressed with the mouse. Checks: the zip holds exactly the folder, Quarzel.ini
# and the firmware; the minimal window shows, the simulator behind the COM port receives exactly the
# firmware, the update log lies beside the firmware; the same zip with one byte of the firmware
# changed shows only the refusal and the program ends. Screenshots go to <work>/shots.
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

quarzel_start_display "$WORK"
PIDS+=("$XVFB_PID")

log "Fresh Wine prefix"
quarzel_wine_prefix "$WORK/prefix" "$WORK"

# The device maker's package, made by the folder's own quarzel-cli.exe (its folder is the program
# folder), from the maker's settings with the minimal window and the firmware.
mkdir -p "$WORK/maker"
cp "$ROOT/examples/blink/blink.hex" "$WORK/maker/blink.hex"
printf '[Quarzel]\r\nFirmwareFilename=blink.hex\r\n[PaketMode]\r\nEnabled=1\r\nMiniGUI=1\r\n' >"$WORK/maker/Quarzel.ini"
log "quarzel-cli.exe package"
wine "$folder/quarzel-cli.exe" package --settings "$(quarzel_winpath "$WORK/maker/Quarzel.ini")" \
    --firmware "$(quarzel_winpath "$WORK/maker/blink.hex")" --out "$(quarzel_winpath "$WORK/Paket.zip")" \
    >"$WORK/package.out" 2>&1 || fail "quarzel-cli.exe package: $(cat "$WORK/package.out")"
tr -d '\r' <"$WORK/package.out" | awk '{ print "    " $0 }'
expected="$( (cd "$folder" && find . -type f | sed 's|^\./|Paket/|'; echo Paket/Quarzel.ini; echo Paket/blink.hex) | sort)"
[[ "$(unzip -Z1 "$WORK/Paket.zip" | sort)" == "$expected" ]] ||
    fail "the package holds other files: $(diff <(echo "$expected") <(unzip -Z1 "$WORK/Paket.zip" | sort))"
unzip -q "$WORK/Paket.zip" -d "$WORK/end-user"
PAKET="$WORK/end-user/Paket"
cmp "$ROOT/examples/blink/blink.hex" "$PAKET/blink.hex" || fail "the package's firmware differs"
cp "$PAKET/Quarzel.ini" "$WORK/Quarzel.ini.shipped"
grep -q '^FirmwareSha256=[0-9a-f]\{64\}' "$PAKET/Quarzel.ini" || fail "the package records no SHA-256"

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
cmp "$WORK/Quarzel.ini.shipped" "$PAKET/Quarzel.ini" || fail "the package's settings file was changed"
# The package window is left open by the user; end it with the prefix's other programs.
wineserver -k 2>/dev/null || true
wait "$app" 2>/dev/null || true
wineserver -p >>"$WORK/wineserver.log" 2>&1

# The same zip with one byte of the firmware changed: only the refusal shows, then the program ends.
log "The package with a damaged firmware"
unzip -q "$WORK/Paket.zip" -d "$WORK/damaged"
sed -i '2s/^\(.\{12\}\)0/\11/;t;2s/^\(.\{12\}\)./\10/' "$WORK/damaged/Paket/blink.hex"
! cmp -s "$ROOT/examples/blink/blink.hex" "$WORK/damaged/Paket/blink.hex" || fail "the firmware was not changed"
(cd "$WORK/elsewhere" && exec wine "$WORK/damaged/Paket/quarzel.exe") >"$WORK/damaged.out" 2>&1 &
app=$!
PIDS+=($app)
box=""
for _ in $(seq 1 600); do
    box="$(xdotool search --onlyvisible --name '^Quarzel - Nachricht$' 2>/dev/null | head -n1 || true)"
    [[ -n "$box" ]] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
[[ -n "$box" ]] || fail "no refusal appeared (output: $(cat "$WORK/damaged.out"))"
sleep 0.5
import -window root "$WORK/shots/package-damaged.png"
xdotool search --onlyvisible --name '^Quarzel [0-9]' >/dev/null 2>&1 && fail "the package window showed"
# The box's text, copied as a message box copies it (Ctrl+C) and read from the X clipboard.
xdotool windowfocus --sync "$box" 2>/dev/null || true
sleep 0.3
xdotool key ctrl+c
sleep 0.5
text="$(python3 -c 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get())' 2>/dev/null | tr -d '\r' || true)"
printf '%s\n' "$text" | awk '{ print "    " $0 }'
for line in "Die mitgelieferte Firmware-Datei ist beschädigt." \
    "Wahrscheinlich wurde das Update-Paket unvollständig heruntergeladen." "Das Programm wird jetzt beendet."; do
    grep -qF "$line" <<<"$text" || fail "the refusal lacks \"$line\""
done
xdotool key Return
for _ in $(seq 1 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end after the refusal"
log "Windows folder test passed"

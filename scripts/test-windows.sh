#!/usr/bin/env bash
# Cross-builds the whole program for Windows (MinGW-w64, with the Qt for Windows that
# scripts/build-qt-windows.sh makes when it is missing) and runs it under Wine: unit tests, the
# Win32 serial layer on a joined COM port pair, the Win32 registry reader on keys made with
# `wine reg add`, whole bootloader sessions against quarzel-devsim behind Wine COM ports, the
# window's tests on a virtual X display, quarzel-cli.exe (version, port list, one update of the
# example firmware, also onto the emulated ATmega328P running our bootloader), and finally the shipped folder: zipped, unzipped into a fresh Wine prefix,
# made into a package by its quarzel-cli.exe, that package started from another folder and updating a
# simulated device through its start button, and the same package with a damaged firmware refused.
# Exits non-zero when any build step or test fails.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/windows"
NATIVE="$ROOT/build/windows-native"
# shellcheck source=lib.sh
source "$ROOT/scripts/lib.sh"
quarzel_windows_german

log() { printf '== [%3ds] %s\n' "$SECONDS" "$*"; }

# --- Build ---------------------------------------------------------------------------------------
log "Qt for Windows"
quarzel_windows_configure
log "Qt for Windows in $QUARZEL_QT_WINDOWS"
log "Cross-build in $BUILD"
quarzel_build windows

# The simulator is a Linux program (pseudo-terminals); it stands behind the Wine COM ports.
log "Native quarzel-devsim in $NATIVE"
quarzel_configure windows-native >/dev/null
quarzel_build windows-native
DEVSIM="$NATIVE/sim/quarzel-devsim"
# The emulated chip with our bootloader, where simavr and the AVR toolchain are installed.
CHIPSIM=""
if ninja -C "$NATIVE" -t targets all 2>/dev/null | grep -q '^quarzel-chipsim:'; then
    cmake --build "$NATIVE" --target quarzel-chipsim
    CHIPSIM="$NATIVE/chipsim/quarzel-chipsim"
fi

# --- A fresh, private Wine prefix ------------------------------------------------------------------
# A virtual X display of our own for the window; the console programs leave it unused.
unset DISPLAY WAYLAND_DISPLAY

RUN="$BUILD/run"
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    WINEPREFIX="$BUILD/wineprefix" wineserver -k 2>/dev/null || true
    quarzel_stop_display
}
trap cleanup EXIT

rm -rf "$RUN"
mkdir -p "$RUN"
quarzel_start_display "$RUN" 1280x1024
quarzel_wine_prefix "$BUILD/wineprefix" "$RUN"
log "Wine prefix $WINEPREFIX"
log "Virtual display $DISPLAY"

winpath() { quarzel_winpath "$@"; }

# Starts a simulator (quarzel-devsim or quarzel-chipsim) with the given options behind Wine's COM<n>:
#   sim_on_com PROGRAM N OPTIONS...
sim_on_com() {
    local program="$1" com="$2"
    shift 2
    quarzel_start_sim "$RUN/sim-com$com.out" "$RUN/sim-com$com.err" "$program" "$@" || return 1
    PIDS+=("$SIM_PID")
    quarzel_wine_com "$com" "$SIM_PORT"
}
devsim_on_com() { sim_on_com "$DEVSIM" "$@"; }

# --- Registry keys for the registry reader and the port list ----------------------------------------
log "Registry keys (wine reg add)"
reg_add() { quarzel_wine_reg "$@"; }
# Non-ASCII data must reach Wine as UTF-8.
export LC_ALL=C.UTF-8
reg_add 'HKLM\SOFTWARE\QuarzelTest' /v Text /t REG_SZ /d eins
reg_add 'HKLM\SOFTWARE\QuarzelTest' /v Zahl /t REG_DWORD /d 5
reg_add 'HKLM\SOFTWARE\QuarzelTest' /v Umlaut /t REG_SZ /d 'Gerät über USB'
reg_add 'HKLM\SOFTWARE\QuarzelTest\Leer'
# Wine's `reg add` without /v gives the key an empty default value; the test wants a key without values.
wine reg delete 'HKLM\SOFTWARE\QuarzelTest\Leer' /ve /f >>"$RUN/reg.log" 2>&1
reg_add 'HKLM\SOFTWARE\QuarzelTest\Tief\Unten'
# HKLM\HARDWARE is volatile in Wine: it lives as long as the (persistent) wineserver of this run.
reg_add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\QuarzelTest7' /t REG_SZ /d COM7
reg_add 'HKLM\SYSTEM\CurrentControlSet\Enum\USB\VID_16C0&PID_05E1\QZ0007' /v FriendlyName /t REG_SZ \
    /d 'Quarzel Testadapter (COM7)'
reg_add 'HKLM\SYSTEM\CurrentControlSet\Enum\USB\VID_16C0&PID_05E1\QZ0007\Device Parameters' /v PortName \
    /t REG_SZ /d COM7
# Two adapters of one kind on COM13 and COM14, told apart by their serial numbers, as Windows keeps
# USB devices: maker and description as setup texts, the unique-id bit in Capabilities.
for n in 13 14; do
    reg_add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\QuarzelUsb$n" /t REG_SZ /d "COM$n"
    key="HKLM\SYSTEM\CurrentControlSet\Enum\USB\VID_16C0&PID_05E2\QZ00$n"
    reg_add "$key" /v FriendlyName /t REG_SZ /d "Quarzel Zwillingsadapter (COM$n)"
    reg_add "$key" /v Mfg /t REG_SZ /d '@oem9.inf,%quarzel%;Quarzel Labor'
    reg_add "$key" /v DeviceDesc /t REG_SZ /d '@oem9.inf,%twin%;Quarzel Zwillingsadapter'
    reg_add "$key" /v Capabilities /t REG_DWORD /d 0xC4
    reg_add "$key\Device Parameters" /v PortName /t REG_SZ /d "COM$n"
done
export QUARZEL_WIN_REGISTRY=1

# --- COM ports --------------------------------------------------------------------------------------
log "COM ports"
# COM20 <-> COM21: a null-modem pair for the serial layer's own tests.
socat pty,raw,echo=0,link="$RUN/pairA" pty,raw,echo=0,link="$RUN/pairB" 2>>"$RUN/socat.err" &
PIDS+=($!)
for i in $(seq 1 100); do
    [[ -e "$RUN/pairA" && -e "$RUN/pairB" ]] && break
    sleep 0.05
done
quarzel_wine_com 20 "$(readlink -f "$RUN/pairA")"
quarzel_wine_com 21 "$(readlink -f "$RUN/pairB")"
export QUARZEL_WIN_PORT_PAIR="COM20,COM21"

# COM7..COM9: simulated devices for whole sessions (see tests/windows/win32_session_test.cpp).
mkdir -p "$RUN/flash"
devsim_on_com 7 --once --flash-out "$RUN/flash/flash_COM7.bin"
devsim_on_com 8 --once --one-wire --invert --flash-out "$RUN/flash/flash_COM8.bin"
devsim_on_com 9 --fault hangup --fault-block 2
# COM10: the device for quarzel-cli.exe update below.
devsim_on_com 10 --once --flash-out "$RUN/flash/flash_COM10.bin"
# COM11, COM12: the window's start button (see tests/main/window_update_test.cpp).
devsim_on_com 11 --once --flash-out "$RUN/flash/flash_COM11.bin"
devsim_on_com 12 --once --password Other
# COM13: the device quarzel-cli.exe updates by its USB identity below.
devsim_on_com 13 --once --flash-out "$RUN/flash/flash_COM13.bin"
export QUARZEL_WIN_DEVSIM_DIR="$(winpath "$RUN/flash")"
# COM16: the emulated ATmega328P running our bootloader, for quarzel-cli.exe update below.
CHIP_PID=""
if [[ -n "$CHIPSIM" ]]; then
    sim_on_com "$CHIPSIM" 16 --mcu atmega328p --flash-out "$RUN/flash/chip_COM16.bin"
    CHIP_PID=$SIM_PID
fi

# --- Tests -------------------------------------------------------------------------------------------
log "ctest under Wine"
status=0
# The window tests draw on the virtual display through the Windows platform plugin.
quarzel_test windows || status=1

# --- quarzel-cli.exe ---------------------------------------------------------------------------------
CLI="$BUILD/cli/quarzel-cli.exe"
log "quarzel-cli.exe --version"
version_out="$(wine "$CLI" --version 2>&1 | tr -d '\r')" || status=1
printf '%s\n' "$version_out"
project_version="$(quarzel_version)"
if [[ "$version_out" != *"Quarzel"*"$project_version"* ]]; then
    echo "FAILED: --version does not name Quarzel $project_version" >&2
    status=1
fi

log "quarzel-cli.exe ports"
ports_out="$(wine "$CLI" ports 2>&1 | tr -d '\r')" || status=1
printf '%s\n' "$ports_out"
if ! grep -qx 'COM 7: Quarzel Testadapter (COM7) - (USB)' <<<"$ports_out"; then
    echo "FAILED: the port list lacks the registered test device on COM7" >&2
    status=1
fi

# One whole update as a user runs it: the example firmware through Wine's COM10 to the simulator.
log "quarzel-cli.exe update --port COM10 blink.hex"
mkdir -p "$RUN/cli"
cp "$ROOT/examples/blink/blink.hex" "$RUN/cli/blink.hex"
if wine "$CLI" update --port COM10 "$(winpath "$RUN/cli/blink.hex")" >"$RUN/cli/update.out" 2>&1; then
    tr -d '\r' <"$RUN/cli/update.out"
    srec_cat "$RUN/cli/blink.hex" -intel -o "$RUN/cli/blink.bin" -binary
    for i in $(seq 1 100); do
        [[ -e "$RUN/flash/flash_COM10.bin" ]] && break
        sleep 0.05
    done
    if ! cmp "$RUN/cli/blink.bin" "$RUN/flash/flash_COM10.bin"; then
        echo "FAILED: the simulator's flash differs from blink.hex" >&2
        status=1
    fi
    if [[ ! -s "$RUN/cli/blink.hex_UpdateLog.txt" ]]; then
        echo "FAILED: no update log beside the firmware file" >&2
        status=1
    fi
else
    tr -d '\r' <"$RUN/cli/update.out"
    echo "FAILED: quarzel-cli.exe update" >&2
    status=1
fi

# The USB identities of the two adapters of one kind, and an update that names its device by one.
log "quarzel-cli.exe ports --long, update --port usb:16c0:05e2:qz0013"
long_out="$(wine "$CLI" ports --long 2>&1 | tr -d '\r')" || status=1
printf '%s\n' "$long_out"
for n in 13 14; do
    if ! grep -qx "COM$n  *16C0:05E2  *QZ00$n  *Quarzel Labor  *Quarzel Zwillingsadapter" <<<"$long_out"; then
        echo "FAILED: ports --long lacks the adapter on COM$n" >&2
        status=1
    fi
done
cp "$ROOT/examples/blink/blink.hex" "$RUN/cli/usb.hex"
if wine "$CLI" update --port usb:16c0:05e2:qz0013 --no-log "$(winpath "$RUN/cli/usb.hex")" \
    >"$RUN/cli/usb.out" 2>&1 && grep -q 'COM-Port #13 öffnen' <(tr -d '\r' <"$RUN/cli/usb.out"); then
    tr -d '\r' <"$RUN/cli/usb.out"
    srec_cat "$RUN/cli/usb.hex" -intel -o "$RUN/cli/usb.bin" -binary
    for i in $(seq 1 100); do
        [[ -e "$RUN/flash/flash_COM13.bin" ]] && break
        sleep 0.05
    done
    if ! cmp "$RUN/cli/usb.bin" "$RUN/flash/flash_COM13.bin"; then
        echo "FAILED: the simulator on COM13 did not receive blink.hex" >&2
        status=1
    fi
else
    tr -d '\r' <"$RUN/cli/usb.out"
    echo "FAILED: quarzel-cli.exe update --port usb:16c0:05e2:qz0013" >&2
    status=1
fi
ambiguous_out="$(wine "$CLI" update --port usb:16c0:05e2 --no-log "$(winpath "$RUN/cli/usb.hex")" 2>&1 | tr -d '\r')" || true
if ! grep -q 'passt auf mehrere COM-Ports: COM13 (16C0:05E2, QZ0013), COM14 (16C0:05E2, QZ0014)' <<<"$ambiguous_out"; then
    printf '%s\n' "$ambiguous_out"
    echo "FAILED: an identity of two adapters is not refused with both named" >&2
    status=1
fi

# The same update onto the emulated chip: our bootloader on a real AVR instruction set.
if [[ -n "$CHIPSIM" ]]; then
    log "quarzel-cli.exe update --port COM16 blink.hex (quarzel-chipsim, ATmega328P)"
    cp "$ROOT/examples/blink/blink.hex" "$RUN/cli/chip.hex"
    if wine "$CLI" update --port COM16 --no-log "$(winpath "$RUN/cli/chip.hex")" >"$RUN/cli/chip.out" 2>&1; then
        tr -d '\r' <"$RUN/cli/chip.out"
        for i in $(seq 1 100); do
            grep -q '^APP RUNNING' "$RUN/sim-com16.out" && break
            sleep 0.05
        done
        if ! grep -q '^APP RUNNING' "$RUN/sim-com16.out"; then
            echo "FAILED: the chip's application did not start after the update" >&2
            status=1
        fi
        # chipsim writes its flash when it ends; it must end clean (no overrun, no silicon check).
        kill "$CHIP_PID"
        chip_status=0
        wait "$CHIP_PID" || chip_status=$?
        if [[ $chip_status -ne 0 ]]; then
            cat "$RUN/sim-com16.err" >&2
            echo "FAILED: quarzel-chipsim reported errors (exit $chip_status)" >&2
            status=1
        fi
        srec_cat "$RUN/cli/chip.hex" -intel -o "$RUN/cli/chip.bin" -binary
        if ! cmp -n "$(stat -c %s "$RUN/flash/chip_COM16.bin")" "$RUN/cli/chip.bin" "$RUN/flash/chip_COM16.bin" \
            || [[ "$(stat -c %s "$RUN/flash/chip_COM16.bin")" -lt 32 ]]; then
            echo "FAILED: the chip's flash differs from blink.hex" >&2
            status=1
        fi
    else
        tr -d '\r' <"$RUN/cli/chip.out"
        cat "$RUN/sim-com16.err" >&2
        echo "FAILED: quarzel-cli.exe update onto quarzel-chipsim" >&2
        status=1
    fi
fi

# The shipped folder, as a user unzips it.
log "Windows folder (scripts/package-windows.sh)"
if zip="$(bash "$ROOT/scripts/package-windows.sh" | tail -n1)"; then
    log "Folder test: $zip"
    bash "$ROOT/scripts/test-windows-folder.sh" "$zip" "$DEVSIM" || status=1
else
    echo "FAILED: scripts/package-windows.sh" >&2
    status=1
fi

if [[ $status -eq 0 ]]; then
    log "Windows tests passed"
else
    log "Windows tests FAILED"
fi
exit $status

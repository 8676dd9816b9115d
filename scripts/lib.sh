# Sourced by the scripts in scripts/ and bench/: the job count, the CMake presets (CMakePresets.json
# holds every configuration), the version, simulators behind their pseudo-terminals, a virtual X
# display, and Wine prefixes and COM ports for the Windows build.
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"          (from scripts/)
#   source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"  (from bench/)

QUARZEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# One job count for every build and test run; QUARZEL_JOBS chooses another. cmake --build and ctest
# take it from these variables, so the presets stay free of a machine's core count.
export QUARZEL_JOBS="${QUARZEL_JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$QUARZEL_JOBS"
export CTEST_PARALLEL_LEVEL="$QUARZEL_JOBS"

# quarzel_configure PRESET [cmake options...]   (e.g. -B FOLDER for another build folder)
quarzel_configure() {
    local preset="$1"
    shift
    (cd "$QUARZEL_ROOT" && cmake --preset "$preset" "$@")
}

# quarzel_build PRESET [cmake --build options...]   builds the preset's targets in its folder
quarzel_build() {
    local preset="$1"
    shift
    (cd "$QUARZEL_ROOT" && cmake --build --preset "$preset" "$@")
}

# quarzel_test PRESET [ctest options...]
quarzel_test() {
    local preset="$1"
    shift
    (cd "$QUARZEL_ROOT" && ctest --preset "$preset" "$@")
}

# The version project() gives Quarzel.
quarzel_version() {
    cmake -P "$QUARZEL_ROOT/cmake/ProjectVersion.cmake"
}

# quarzel_start_sim OUT ERR PROGRAM [OPTIONS...]
# Starts a simulator (quarzel-devsim or quarzel-chipsim) in the background, stdout to OUT and stderr
# to ERR, and waits for its "PORT <device>" line, and with --com also for its "COM COM<n>" line (the
# link in the port folder). Sets SIM_PID and SIM_PORT (the device the host opens); returns 1 (and
# ends it) when the simulator did not come up within 10 seconds. Not in a subshell, so the caller
# can stop it.
quarzel_start_sim() {
    local out="$1" err="$2" program="$3"
    shift 3
    local ready='^PORT '
    [[ " $* " == *" --com "* ]] && ready='^COM COM'
    "$program" "$@" >"$out" 2>"$err" &
    SIM_PID=$!
    SIM_PORT=""
    local _
    for _ in $(seq 1 200); do
        if grep -q "$ready" "$out" 2>/dev/null; then
            SIM_PORT="$(sed -n 's/^PORT //p' "$out" | head -n1)"
            return 0
        fi
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    echo "$(basename "$program") did not start: $*" >&2
    return 1
}

# quarzel_start_display FOLDER [WIDTHxHEIGHT]
# A virtual X display of its own (Xvfb picks a free number), for Wine's windows and the accessibility
# check: sets DISPLAY and XVFB_PID; its number and log go to FOLDER. quarzel_stop_display ends it.
# No reset when the last client goes: a program that connects during a reset is turned away.
quarzel_start_display() {
    local folder="$1" size="${2:-1024x768}" _
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$folder/xvfb.display" 2>"$folder/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        [[ -s "$folder/xvfb.display" ]] && break
        sleep 0.05
    done
    export DISPLAY=":$(cat "$folder/xvfb.display")"
}

quarzel_stop_display() {
    if [[ -n "${XVFB_PID:-}" ]]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}

# --- Windows -----------------------------------------------------------------------------------------

# Folders holding the MinGW runtime DLLs that the Qt DLLs and our programs load.
quarzel_mingw_runtime_dirs() {
    local dll
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")"
    done | sort -u
}

# Configures build/windows (the windows preset) against the Qt for Windows from
# scripts/build-qt-windows.sh (built there when missing, about half an hour), and tells Wine where
# the Qt and MinGW runtime DLLs are (WINEPATH). Sets QUARZEL_QT_WINDOWS to the Qt prefix.
#   quarzel_windows_configure [cmake options...]
quarzel_windows_configure() {
    QUARZEL_QT_WINDOWS="$(bash "$QUARZEL_ROOT/scripts/build-qt-windows.sh" | tail -n1)"
    export QUARZEL_QT_WINDOWS
    quarzel_configure windows "$@" >/dev/null

    # Windows programs started by Wine find DLLs along WINEPATH.
    local path dir
    path="Z:${QUARZEL_QT_WINDOWS//\//\\}\\bin"
    while read -r dir; do
        path+=";Z:${dir//\//\\}"
    done < <(quarzel_mingw_runtime_dirs)
    export WINEPATH="$path"
}

# The programs follow the system's UI language, and Wine reports its own (English unless configured);
# the Windows scripts check and picture the German face.
quarzel_windows_german() {
    export QUARZEL_LANG=de
}

# quarzel_wine_prefix PREFIX LOG_FOLDER
# A fresh, private Wine prefix with one wineserver for the whole run (so each program starts in a
# fraction of a second): no Mono or Gecko installers (they would ask for a download), no debug
# output. A wineserver left over from an interrupted run is ended first. Logs go to LOG_FOLDER.
quarzel_wine_prefix() {
    export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    QUARZEL_WINE_LOGS="$2"
    [[ -d "$WINEPREFIX" ]] && wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX" "$QUARZEL_WINE_LOGS"
    wineserver -p >"$QUARZEL_WINE_LOGS/wineserver.log" 2>&1
    if ! wineboot -i >"$QUARZEL_WINE_LOGS/wineboot.log" 2>&1; then
        # Some Wine builds want a display during the first boot; give them a virtual one.
        echo "wineboot failed without a display, retrying under xvfb-run" >&2
        xvfb-run -a wineboot -i >>"$QUARZEL_WINE_LOGS/wineboot.log" 2>&1
    fi
}

# quarzel_wine_com N DEVICE   links Wine's COM<N> to a Unix device (a simulator's pseudo-terminal)
quarzel_wine_com() {
    ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"
}

# quarzel_wine_reg ARGUMENTS...   wine reg add ... /f, its output in the prefix's logs
quarzel_wine_reg() {
    wine reg add "$@" /f >>"$QUARZEL_WINE_LOGS/reg.log" 2>&1
}

# quarzel_wine_serial_port N   COM<N> in the registry's list of serial ports (as Windows lists a
# real one), so the programs' port lists hold it
quarzel_wine_serial_port() {
    quarzel_wine_reg 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\Serial$(($1 - 1))" /t REG_SZ /d "COM$1"
}

# Windows path of a Unix path (Wine maps / to drive Z:).
quarzel_winpath() {
    printf 'Z:%s' "${1//\//\\}"
}

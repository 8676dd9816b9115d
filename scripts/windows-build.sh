# Sourced by the Windows scripts: configures the MinGW-w64 cross-build of the whole program, window
# included, against the Qt for Windows from scripts/build-qt-windows.sh (built there when missing),
# and tells Wine where the Qt and MinGW runtime DLLs are.
#   windows_configure BUILD_DIR [cmake options...]   sets QT_WINDOWS to the Qt prefix

QUARZEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The programs follow the system's UI language, and Wine reports its own (English unless configured);
# the scripts check and picture the German face.
export QUARZEL_LANG=de

# Folders holding the MinGW runtime DLLs that the Qt DLLs and our programs load.
mingw_runtime_dirs() {
    local dll
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")"
    done | sort -u
}

# The runtime DLLs themselves, for the shipped folder.
mingw_runtime_dlls() {
    local dll
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        x86_64-w64-mingw32-g++-posix -print-file-name="$dll"
    done
}

windows_configure() {
    local build="$1"
    shift
    QT_WINDOWS="$(bash "$QUARZEL_ROOT/scripts/build-qt-windows.sh" | tail -n1)"
    cmake -S "$QUARZEL_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$QT_WINDOWS/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$QUARZEL_ROOT/cmake/toolchain-mingw64.cmake" \
        -DQUARZEL_WINDOWS_SHARED_RUNTIME=ON \
        -DQUARZEL_GUI=ON "$@" >/dev/null

    # Windows programs started by Wine find DLLs along WINEPATH.
    local path dir
    path="Z:${QT_WINDOWS//\//\\}\\bin"
    while read -r dir; do
        path+=";Z:${dir//\//\\}"
    done < <(mingw_runtime_dirs)
    export WINEPATH="$path"
    export QT_WINDOWS
}

# A virtual X display of its own for Wine's windows (Xvfb picks a free number): sets DISPLAY and
# XVFB_PID (the caller stops it).
#   start_virtual_display FOLDER [WIDTHxHEIGHT]
start_virtual_display() {
    local folder="$1" size="${2:-1024x768}" _
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$folder/xvfb.display" 2>"$folder/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        [[ -s "$folder/xvfb.display" ]] && break
        sleep 0.05
    done
    export DISPLAY=":$(cat "$folder/xvfb.display")"
}

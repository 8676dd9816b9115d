#!/usr/bin/env bash
# Cross-builds Qt (Core, Gui, Widgets and the Windows plugins) for 64-bit Windows from Debian's own
# qt6-base source with MinGW-w64, and installs it into a cache folder outside the checkout.
# The folder is keyed by the Qt version and this script's content, so a changed script builds anew.
# Only Core, Gui, Widgets, Test (the window tests use it) and the plugins are built.
# Safe to run again: an installed cache is reused. Prints the install prefix as its last line.
#
#   bash scripts/build-qt-windows.sh            # build if missing, print the prefix
#   bash scripts/build-qt-windows.sh --prefix   # print the prefix only (exit 1 when not built)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QT_VERSION=6.4.2
CACHE="${QUARZEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quarzel}"
KEY="$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-12)"
PREFIX="$CACHE/qt-windows-$QT_VERSION-$KEY"
JOBS="${QUARZEL_JOBS:-$(nproc)}"

log() { printf '== [qt-windows %4ds] %s\n' "$SECONDS" "$*" >&2; }

if [[ "${1:-}" == "--prefix" ]]; then
    [[ -f "$PREFIX/.complete" ]] || exit 1
    echo "$PREFIX"
    exit 0
fi

if [[ -f "$PREFIX/.complete" ]]; then
    echo "$PREFIX"
    exit 0
fi

bash "$ROOT/scripts/setup.sh"

SUDO=""
[[ "$(id -u)" -eq 0 ]] || SUDO="sudo"

# apt-get source needs a deb-src entry for the suites the binary packages come from.
if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    log "Adding a deb-src entry for Debian's main suites"
    $SUDO tee /etc/apt/sources.list.d/quarzel-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    $SUDO apt-get update -qq
fi

WORK="$CACHE/qt-windows-build-$KEY"
rm -rf "$WORK"
mkdir -p "$WORK/src"
trap 'rm -rf "$WORK"' EXIT

log "Fetching the qt6-base source"
(cd "$WORK/src" && apt-get source --download-only qt6-base >/dev/null 2>&1)
ORIG="$(ls "$WORK"/src/qt6-base_"$QT_VERSION"*.orig.tar.* | head -n1)"
tar -xf "$ORIG" -C "$WORK/src"
SRC="$(find "$WORK/src" -mindepth 1 -maxdepth 1 -type d | head -n1)"

# qt.toolchain.cmake refers to this file by its absolute path, so it lives inside the prefix.
rm -rf "$PREFIX"
mkdir -p "$PREFIX"
TOOLCHAIN="$PREFIX/mingw64-toolchain.cmake"
cat >"$TOOLCHAIN" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR /usr/bin/x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/x86_64-w64-mingw32-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

off=(
    BUILD_EXAMPLES BUILD_TESTING QT_BUILD_EXAMPLES QT_BUILD_TESTS QT_BUILD_BENCHMARKS
    FEATURE_pkg_config FEATURE_sql FEATURE_network FEATURE_dbus FEATURE_printsupport
    FEATURE_concurrent FEATURE_xml FEATURE_vulkan FEATURE_icu FEATURE_zstd
    FEATURE_glib FEATURE_freetype FEATURE_jpeg FEATURE_gif FEATURE_tabletevent FEATURE_direct2d
    FEATURE_opengl FEATURE_opengl_dynamic FEATURE_dynamicgl FEATURE_directwrite3
    FEATURE_system_zlib FEATURE_system_pcre2 FEATURE_system_harfbuzz FEATURE_system_png
    FEATURE_system_freetype FEATURE_system_doubleconversion FEATURE_system_jpeg FEATURE_system_libb2
    FEATURE_system_textmarkdownreader FEATURE_sql_sqlite
)
args=()
for o in "${off[@]}"; do args+=("-D$o=OFF"); done

log "Configuring Qt $QT_VERSION for x86_64-w64-mingw32 into $PREFIX"
cmake -S "$SRC" -B "$WORK/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DINPUT_opengl=no \
    -DCMAKE_CXX_FLAGS="-Wno-attributes" \
    "${args[@]}" >"$WORK/configure.log" 2>&1 || { tail -n 60 "$WORK/configure.log" >&2; exit 1; }

log "Building (about half an hour on two cores)"
ninja -C "$WORK/build" -j"$JOBS" >"$WORK/build.log" 2>&1 || { grep -B2 -A20 'FAILED' "$WORK/build.log" | head -n 80 >&2; exit 1; }
ninja -C "$WORK/build" install >"$WORK/install.log" 2>&1 || { tail -n 40 "$WORK/install.log" >&2; exit 1; }

# Qt's licence texts go with every folder we ship.
mkdir -p "$PREFIX/LICENSES"
cp "$SRC"/LICENSES/* "$PREFIX/LICENSES/" 2>/dev/null || true
for f in "$SRC"/LICENSE.*; do [[ -f "$f" ]] && cp "$f" "$PREFIX/LICENSES/"; done

touch "$PREFIX/.complete"
log "Qt for Windows installed"
echo "$PREFIX"

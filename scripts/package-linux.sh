#!/usr/bin/env bash
# Makes the Debian package of Quarzel with CPack: build/dist/quarzel_<version>_<arch>.deb with
# quarzel, quarzel-cli and quarzel-devsim in /usr/bin, the translations in /usr/share/quarzel, the
# desktop entry, the icon, the Intel-Hex file type and the man page of quarzel-cli. Its dependencies
# come from the shared libraries the programs link (dpkg-shlibdeps).
#   bash scripts/package-linux.sh [BUILD_DIR]    (default: build/package)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build/package}")"
JOBS="${QUARZEL_JOBS:-$(nproc)}"
DIST="$ROOT/build/dist"

bash "$ROOT/scripts/setup.sh"
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARZEL_TESTS=OFF
else
    cmake "$BUILD" >/dev/null
fi
cmake --build "$BUILD" -j"$JOBS" --target quarzel quarzel-cli quarzel-devsim quarzel_man_page

mkdir -p "$DIST"
rm -rf "$BUILD/cpack"
(cd "$BUILD" && cpack -G DEB -B "$BUILD/cpack" >/dev/null)
deb="$(find "$BUILD/cpack" -maxdepth 1 -name 'quarzel_*.deb' | head -n 1)"
[[ -n "$deb" ]] || { echo "package-linux: CPack made no package" >&2; exit 1; }
cp "$deb" "$DIST/"
echo "$DIST/$(basename "$deb")"

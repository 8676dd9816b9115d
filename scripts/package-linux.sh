#!/usr/bin/env bash
# Makes the Debian package of Quarzel with CPack: build/dist/quarzel_<version>_<arch>.deb with
# quarzel, quarzel-cli and quarzel-devsim in /usr/bin, the translations in /usr/share/quarzel, the
# desktop entry, the icon, the Intel-Hex file type and the man page of quarzel-cli. Its dependencies
# come from the shared libraries the programs link (dpkg-shlibdeps).
#   bash scripts/package-linux.sh [BUILD_DIR]    (default: build/package, the package preset)
# A BUILD_DIR configured already (e.g. build/native) is packaged as it is configured.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
source "$ROOT/scripts/lib.sh"
BUILD="$(realpath -m "${1:-$ROOT/build/package}")"
DIST="$ROOT/build/dist"

bash "$ROOT/scripts/setup.sh"
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    quarzel_configure package -B "$BUILD"
else
    cmake "$BUILD" >/dev/null
fi
# Everything the folder is configured for: CPack installs from it.
cmake --build "$BUILD"

mkdir -p "$DIST"
rm -rf "$BUILD/cpack"
cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD/cpack" >/dev/null
deb="$(find "$BUILD/cpack" -maxdepth 1 -name 'quarzel_*.deb' | head -n 1)"
[[ -n "$deb" ]] || { echo "package-linux: CPack made no package" >&2; exit 1; }
cp "$deb" "$DIST/"
echo "$DIST/$(basename "$deb")"

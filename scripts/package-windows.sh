#!/usr/bin/env bash
# Makes the Windows folder of Quarzel as a zip: build/dist/quarzel-<version>-win64.zip, one folder with
# quarzel.exe, quarzel-cli.exe, every DLL they load (Qt, its Windows plugins, the MinGW runtime),
# the translations, LIESMICH.txt and the licences. Nothing needs installing on the Windows side.
# The folder is what the install rules of the Windows build hold (cmake/PackagingWindows.cmake,
# which also checks that every DLL a program imports is in it); CPack zips it.
# Builds Qt for Windows first when it is missing (about half an hour on two cores).
#   bash scripts/package-windows.sh
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
source "$ROOT/scripts/lib.sh"
DIST="$ROOT/build/dist"

bash "$ROOT/scripts/setup.sh"
quarzel_windows_configure
quarzel_build windows-package
name="quarzel-$(quarzel_version)-win64"
rm -rf "$ROOT/build/windows/cpack"
(cd "$ROOT" && cpack --preset windows >/dev/null)
mkdir -p "$DIST"
rm -f "$DIST/$name.zip"
cp "$ROOT/build/windows/cpack/$name.zip" "$DIST/"
echo "$DIST/$name.zip"

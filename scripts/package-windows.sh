#!/usr/bin/env bash
# Makes the Windows folder of Quarzel as a zip: build/dist/quarzel-<version>-win64.zip, one folder with
# quarzel.exe, quarzel-cli.exe, every DLL they load (Qt, its Windows plugins, the MinGW runtime),
# the translations, LIESMICH.txt and the licences. Nothing needs installing on the Windows side.
# Builds Qt for Windows first when it is missing (about half an hour on two cores).
#   bash scripts/package-windows.sh [BUILD_DIR]    (default: build/windows)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build/windows}")"
JOBS="${QUARZEL_JOBS:-$(nproc)}"
# shellcheck source=windows-build.sh
source "$ROOT/scripts/windows-build.sh"

bash "$ROOT/scripts/setup.sh"
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    windows_configure "$BUILD" -DQUARZEL_TESTS=OFF
else
    windows_configure "$BUILD"
fi
ninja -C "$BUILD" -j"$JOBS" quarzel quarzel-cli

version="$(sed -n 's/^project(Quarzel VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
name="quarzel-$version-win64"
DIST="$ROOT/build/dist"
folder="$DIST/$name"
rm -rf "$folder" "$DIST/$name.zip"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/LICENSES"

cp "$BUILD/app/quarzel.exe" "$BUILD/cli/quarzel-cli.exe" "$folder/"
for lib in Core Gui Widgets; do
    cp "$QT_WINDOWS/bin/Qt6$lib.dll" "$folder/"
done
cp "$QT_WINDOWS/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$QT_WINDOWS/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
while read -r dll; do
    cp "$dll" "$folder/"
done < <(mingw_runtime_dlls)
cp -r "$ROOT/translations" "$folder/translations"
# Qt's own German texts (file dialog); the .qm files are the same on every system.
for qm in /usr/share/qt6/translations/qtbase_de.qm; do
    [[ -f "$qm" ]] && cp "$qm" "$folder/translations/"
done
find "$folder" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

cp "$ROOT/packaging/windows/LIESMICH.txt" "$folder/"
cp "$ROOT/packaging/windows/LICENSES/"* "$folder/LICENSES/"
cp "$QT_WINDOWS/LICENSES/"* "$folder/LICENSES/"
# Windows editors want CR LF.
for f in "$folder/LIESMICH.txt" "$folder"/LICENSES/*; do
    sed -i 's/\r\?$/\r/' "$f"
done

# Every DLL that a program or DLL of the folder imports is in the folder or is part of Windows.
missing="$(
    find "$folder" -name '*.exe' -o -name '*.dll' | while read -r bin; do
        x86_64-w64-mingw32-objdump -p "$bin" | sed -n 's/^\s*DLL Name: //p'
    done | sort -fu | while read -r dll; do
        [[ -n "$(find "$folder" -maxdepth 1 -iname "$dll")" ]] && continue
        grep -qix "$dll" "$ROOT/packaging/windows/system-dlls.txt" || echo "$dll"
    done
)"
if [[ -n "$missing" ]]; then
    echo "The folder lacks DLLs it needs: $missing" >&2
    exit 1
fi

(cd "$DIST" && rm -f "$name.zip" && zip -qr9 "$name.zip" "$name")
echo "$DIST/$name.zip"

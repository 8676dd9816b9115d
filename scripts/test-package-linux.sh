#!/usr/bin/env bash
# Installs the Debian package on this machine (root, or sudo), checks the installed programs and
# removes it again, also when a check fails:
#   quarzel-cli --version and check of the example, English messages from /usr/share/quarzel,
#   the window from /usr/bin/quarzel started off-screen and ended by SIGTERM, the same window with
#   its test hooks (quarzel-probe of the package's build folder, or $QUARZEL_PROBE) in a folder laid
#   out as the installation (settings in the user's folder, none beside the program; English
#   pictures), and after dpkg -r nothing of the package left but the user's settings.
#   bash scripts/test-package-linux.sh [PACKAGE.deb]   (default: made by scripts/package-linux.sh)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
source "$ROOT/scripts/lib.sh"
SUDO=""
[[ "$(id -u)" -eq 0 ]] || SUDO="sudo"
deb="${1:-}"
if [[ -z "$deb" ]]; then
    deb="$(bash "$ROOT/scripts/package-linux.sh" | tail -n 1)"
fi
deb="$(realpath "$deb")"

if dpkg-query -W -f='${Status}' quarzel 2>/dev/null | grep -q 'install ok installed'; then
    echo "test-package-linux: quarzel is installed already; not touching it" >&2
    exit 1
fi

work="$(mktemp -d)"
sim=""
installed=0
cleanup() {
    [[ -n "$sim" ]] && { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
    if [[ "$installed" -eq 1 ]]; then
        $SUDO dpkg -r quarzel >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { # description, command...
    local what="$1"
    shift
    if "$@"; then
        echo "ok    $what"
    else
        echo "FAIL  $what" >&2
        failures=$((failures + 1))
    fi
}
contains() { grep -qF -- "$2" <<<"$1"; }

echo "== dpkg -i $(basename "$deb")"
installed=1
$SUDO dpkg -i "$deb"
dpkg-deb -f "$deb" Depends
dpkg -L quarzel | sort >"$work/files"

for f in /usr/bin/quarzel /usr/bin/quarzel-cli /usr/bin/quarzel-devsim \
    /usr/share/quarzel/translations/quarzel_en.tsv /usr/share/applications/quarzel.desktop \
    /usr/share/icons/hicolor/256x256/apps/quarzel.png /usr/share/mime/packages/quarzel.xml \
    /usr/share/man/man1/quarzel-cli.1.gz; do
    check "installed: $f" test -f "$f"
done
if command -v update-mime-database >/dev/null; then
    check ".hex is a known file type" test -f /usr/share/mime/text/x-ihex.xml
fi
if command -v desktop-file-validate >/dev/null; then
    check "desktop entry is valid" desktop-file-validate /usr/share/applications/quarzel.desktop
fi
command -v man >/dev/null && check "man page renders" bash -c 'man -l /usr/share/man/man1/quarzel-cli.1.gz 2>/dev/null | grep -q "quarzel-cli"'

# The user's folders of this test, as a user's home would be.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QUARZEL_PORTS_DIR="$work/ports"
mkdir -p "$HOME"
cd "$work"

out="$(quarzel-cli --version)"
echo "$out"
check "quarzel-cli --version" contains "$out" "Quarzel 1.0"
out="$(LANG=C.UTF-8 quarzel-cli check "$ROOT/examples/blink/blink.hex")"
echo "$out"
check "quarzel-cli check of the example" contains "$out" "Firmware OK"
printf ':0100000055AB\n:00000001FF\n' >"$work/bad.hex"
out="$(LANG=en_US.UTF-8 quarzel-cli check "$work/bad.hex" 2>&1 || true)"
echo "$out"
check "English from /usr/share/quarzel" contains "$out" "Invalid record checksum (line 1)"
out="$(LANG=de_DE.UTF-8 quarzel-cli check "$work/bad.hex" 2>&1 || true)"
check "German by default" contains "$out" "Record-Prüfsumme üngültig (Zeile 1)"

# The window needs a serial port: the installed simulator stands behind COM42.
quarzel_start_sim "$work/devsim.out" /dev/stderr /usr/bin/quarzel-devsim --com 42 && sim=$SIM_PID
# The shipped window has no hooks: it stays up until a signal ends it (128 + 15 for SIGTERM).
QT_QPA_PLATFORM=offscreen /usr/bin/quarzel &
app=$!
sleep 3
up=0
kill -0 "$app" 2>/dev/null && up=1
kill -TERM "$app" 2>/dev/null || true
rc=0
wait "$app" || rc=$?
check "window from /usr/bin/quarzel comes up and ends on SIGTERM (exit $rc)" test "$up" -eq 1 -a "$rc" -eq 143
check "no settings file in /usr/bin" test ! -e /usr/bin/Quarzel.ini
# Closing and pictures need the hooks of quarzel-probe (built beside the package, not shipped): it
# runs from a folder laid out as the installation, with the installed data folder.
probe="${QUARZEL_PROBE:-$ROOT/build/package/app/quarzel-probe}"
check "quarzel-probe built ($probe)" test -x "$probe"
if [[ -x "$probe" ]]; then
    mkdir -p "$work/prefix/bin" "$work/prefix/share"
    cp "$probe" "$work/prefix/bin/"
    ln -s /usr/share/quarzel "$work/prefix/share/quarzel"
    rc=0
    QT_QPA_PLATFORM=offscreen QUARZEL_QUIT_WHEN_SHOWN=close timeout 60 "$work/prefix/bin/quarzel-probe" || rc=$?
    check "installed window comes up and closes (exit $rc)" test "$rc" -eq 0
    check "settings written to ~/.config/quarzel/Quarzel.ini" test -f "$XDG_CONFIG_HOME/quarzel/Quarzel.ini"
    check "no settings file beside the program" test ! -e "$work/prefix/bin/Quarzel.ini"
    rc=0
    QT_QPA_PLATFORM=offscreen QUARZEL_LANG=en QUARZEL_SCREENSHOT_DIR="$work/shots" timeout 60 \
        "$work/prefix/bin/quarzel-probe" || rc=$?
    check "English window pictures (exit $rc)" test -f "$work/shots/window_0_TabUpdate.png"
fi
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
sim=""

echo "== dpkg -r quarzel"
$SUDO dpkg -r quarzel
installed=0
left=0
while read -r f; do
    if [[ -f "$f" || -L "$f" ]]; then
        echo "left behind: $f" >&2
        left=1
    fi
done <"$work/files"
check "dpkg -r leaves no file of the package" test "$left" -eq 0
check "dpkg -r leaves no /usr/share/quarzel" test ! -e /usr/share/quarzel
check "the user's settings stay" test -f "$XDG_CONFIG_HOME/quarzel/Quarzel.ini"
check "package is gone" bash -c "! dpkg-query -W -f='\${Status}' quarzel 2>/dev/null | grep -q 'installed'"

if [[ "$failures" -ne 0 ]]; then
    echo "test-package-linux: $failures check(s) failed" >&2
    exit 1
fi
echo "test-package-linux: all checks passed"

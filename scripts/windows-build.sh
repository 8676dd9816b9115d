#!/usr/bin/env bash
# Cross-builds the whole program for Windows (MinGW-w64, window and tests included) into
# build/windows with the windows preset, against the Qt for Windows from scripts/build-qt-windows.sh
# (built there when missing, about half an hour on two cores).
#   bash scripts/windows-build.sh [cmake --build options...]   e.g. --target quarzel-cli
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
source "$ROOT/scripts/lib.sh"

bash "$ROOT/scripts/setup.sh"
quarzel_windows_configure
echo "Qt for Windows in $QUARZEL_QT_WINDOWS"
quarzel_build windows "$@"

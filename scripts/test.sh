#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the Qt-free core's tests with AddressSanitizer + UndefinedBehaviorSanitizer,
#   2. the Windows build (MinGW-w64, window included) under Wine: sessions against the simulator,
#      the window tests, the zipped folder started in a fresh prefix,
#   3. a short fuzzing run of every fuzz target,
#   4. the native build: unit, integration (against quarzel-devsim) and GUI tests (off-screen), and
#      the accessibility check (the window through AT-SPI under Xvfb, label a11y),
#   5. the Debian package made from the native build: installed, used and removed again.
# Stops at the first failure with a non-zero exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bash scripts/setup.sh

stage() { printf '\n==== %s\n' "$*"; }

stage "Sanitizer build of the core tests (build/asan)"
quarzel_configure asan >/dev/null
quarzel_build asan
quarzel_test asan

stage "Windows build under Wine (build/windows)"
bash scripts/test-windows.sh

stage "Fuzzing smoke run (build/fuzz)"
bash scripts/fuzz-smoke.sh

stage "Native build and tests (build/native)"
quarzel_configure native >/dev/null
quarzel_build native
quarzel_test native

stage "Debian package: install, use, remove (build/native)"
deb="$(bash scripts/package-linux.sh build/native | tail -n 1)"
# The window's test hooks come from the same build as the package.
QUARZEL_PROBE="$PWD/build/native/app/quarzel-probe" bash scripts/test-package-linux.sh "$deb"

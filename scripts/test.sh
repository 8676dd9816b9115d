#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the Qt-free core's tests with AddressSanitizer + UndefinedBehaviorSanitizer,
#   2. the Windows build (MinGW-w64, window included) under Wine: sessions against the simulator,
#      the window tests, the zipped folder started in a fresh prefix,
#   3. a short fuzzing run of every fuzz target,
#   4. the native build: unit, integration (against quarzel-devsim) and GUI tests (off-screen),
#   5. the Debian package made from the native build: installed, used and removed again.
# Stops at the first failure with a non-zero exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
stage() { printf '\n==== %s\n' "$*"; }

stage "Sanitizer build of the core tests (build/asan)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARZEL_GUI=OFF -DQUARZEL_SANITIZE=ON >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

stage "Windows build under Wine (build/windows)"
bash scripts/test-windows.sh

stage "Fuzzing smoke run (build/fuzz)"
bash scripts/fuzz-smoke.sh

stage "Native build and tests (build/native)"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/native --output-on-failure -j"$jobs"

stage "Debian package: install, use, remove (build/native)"
deb="$(bash scripts/package-linux.sh build/native | tail -n 1)"
bash scripts/test-package-linux.sh "$deb"

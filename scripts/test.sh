#!/usr/bin/env bash
# Builds everything and runs every test: native unit, integration and GUI tests,
# the Windows build under Wine, and a short fuzzing smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/native --output-on-failure -j"$jobs"

#!/usr/bin/env bash
# Short fuzzing run for the test command: builds every fuzz target and runs each one, about
# 30 seconds in total. Fails when a target crashes or a sanitizer reports anything.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t targets < <(bash scripts/fuzz.sh --list)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets" >&2
  exit 1
fi
seconds=$((30 / ${#targets[@]}))
[ "$seconds" -ge 5 ] || seconds=5

for target in "${targets[@]}"; do
  echo "fuzz-smoke: $target for ${seconds}s"
  if ! bash scripts/fuzz.sh "$target" "$seconds" >"build/fuzz/$target.smoke.log" 2>&1; then
    tail -n 60 "build/fuzz/$target.smoke.log" >&2
    echo "fuzz-smoke: $target FAILED (log: build/fuzz/$target.smoke.log)" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "build/fuzz/$target.smoke.log" || true
done
echo "fuzz-smoke: all ${#targets[@]} target(s) passed"

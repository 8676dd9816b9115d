#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan; the fuzz preset) into build/fuzz and runs one of them.
#   scripts/fuzz.sh [TARGET] [SECONDS]   run TARGET (default fuzz_hex_loader) for SECONDS (default 600)
#   scripts/fuzz.sh --list               build and print the names of all fuzz targets
# Seeds: fuzz/corpus/<TARGET without "fuzz_">/ (and for the hex loader the examples' .hex files);
# new inputs go to build/fuzz/corpus/<TARGET>/, crash inputs to build/fuzz/artifacts/<TARGET>/.
# Exit code non-zero when the fuzzer finds a crash, a leak, a timeout or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

build=build/fuzz
quarzel_configure fuzz >/dev/null
quarzel_build fuzz >/dev/null

if [ "${1:-}" = "--list" ]; then
  cat "$build/fuzz/fuzz_targets.txt"
  exit 0
fi

target=${1:-fuzz_hex_loader}
seconds=${2:-600}
if ! grep -qx "$target" "$build/fuzz/fuzz_targets.txt"; then
  echo "fuzz.sh: unknown target '$target'; known: $(tr '\n' ' ' <"$build/fuzz/fuzz_targets.txt")" >&2
  exit 2
fi

name=${target#fuzz_}
corpus="$build/corpus/$target"
seeds="$build/seeds/$target"
artifacts="$build/artifacts/$target"
rm -rf "$seeds"
mkdir -p "$corpus" "$seeds" "$artifacts"
if [ -d "fuzz/corpus/$name" ]; then
  cp fuzz/corpus/"$name"/* "$seeds"/ 2>/dev/null || true
fi
if [ "$target" = fuzz_hex_loader ]; then
  find examples -name '*.hex' -exec cp {} "$seeds"/ \;
fi
options=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/")
if [ -f "fuzz/$name.dict" ]; then
  options+=(-dict="fuzz/$name.dict")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build/fuzz/$target" "${options[@]}" "$corpus" "$seeds"

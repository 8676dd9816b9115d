#!/usr/bin/env bash
# Whole-program timing of firmware loading: "quarzel-cli check" against srec_cat reading the same
# 256 KiB image (about 720 KB of Intel-Hex with 16-byte records and segment records), side by side
# in one hyperfine run, plus the peak memory of the check (/usr/bin/time -v).
#   bench/check_vs_srec_cat.sh [PATH/TO/quarzel-cli]
# Without an argument quarzel-cli is built (Release) into build/bench.
# Targets: check at most 1/5 of srec_cat's time, peak resident set under 10 MiB; exit 1 if missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

cli=${1:-}
if [ -z "$cli" ]; then
  quarzel_configure bench >/dev/null
  quarzel_build bench >/dev/null
  cli=build/bench/cli/quarzel-cli
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hex="$work/image.hex"
srec_cat -generate 0 0x40000 -random -o "$hex" -intel --address-length=3 -obs=16
echo "image: $hex, $(wc -c <"$hex") bytes of text, $(wc -l <"$hex") lines"
"$cli" check "$hex"

hyperfine --warmup 5 --min-runs 30 -N --export-csv "$work/times.csv" \
  "$cli check $hex" \
  "srec_cat $hex -intel -o /dev/null -binary"

mean() { awk -F, -v n="$1" 'NR == n + 1 { print $2 }' "$work/times.csv"; }
check_s=$(mean 1)
srec_s=$(mean 2)
ratio=$(awk -v a="$check_s" -v b="$srec_s" 'BEGIN { printf "%.1f", b / a }')

rss_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'; }
check_rss=$(rss_kib "$cli" check "$hex")
srec_rss=$(rss_kib srec_cat "$hex" -intel -o /dev/null -binary)

echo
printf 'quarzel-cli check : %8.2f ms mean, peak RSS %6d KiB\n' "$(awk -v s="$check_s" 'BEGIN { print s * 1000 }')" "$check_rss"
printf 'srec_cat          : %8.2f ms mean, peak RSS %6d KiB\n' "$(awk -v s="$srec_s" 'BEGIN { print s * 1000 }')" "$srec_rss"
echo "check is ${ratio}x faster than srec_cat (target >= 5x); peak RSS target < 10240 KiB"

ok=1
awk -v r="$ratio" 'BEGIN { exit !(r >= 5) }' || { echo "MISSED: time target" >&2; ok=0; }
[ "$check_rss" -lt 10240 ] || { echo "MISSED: memory target" >&2; ok=0; }
[ "$ok" -eq 1 ]

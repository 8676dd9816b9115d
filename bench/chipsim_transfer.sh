#!/usr/bin/env bash
# The emulated chip: a 26 KiB image programmed and verified on the ATmega328P at 115200 baud with the
# datasheet's page times, beside quarzel-devsim with the same page time, and one chip of each family at
# its own rate (chipsim_transfer_bench); the bootloaders' sizes for every chip of the chip table
# (avr-size); quarzel-chipsim's CPU time per emulated chip, waiting for a host and during the transfer.
# Usage: bench/chipsim_transfer.sh [build folder]   (default build/serial, configured here for benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
build=${1:-build/serial}
quarzel_configure serial -B "$build" >/dev/null
nice -n 5 cmake --build "$build" --target chipsim_transfer_bench quarzel-chipsim >/dev/null

chips=$(sed -n 's/^QUARZEL_CHIP(\([a-z0-9]*\),.*/\1/p' protocol/chip_list.h)

echo "== bootloader sizes"
for mcu in $chips; do
  avr-size --format=berkeley "$build/firmware/quarzel-boot-$mcu.elf" | tail -1 | awk -v m="$mcu" '{ printf "%-11s text %5d  data %3d  bss %4d  flash %5d bytes\n", m, $1, $2, $3, $1 + $2 }'
done

echo "== chipsim waiting for a host, 10 s each (CPU user+system over wall)"
for mcu in atmega328p atmega2560 attiny85; do
  /usr/bin/time -f "$mcu %U %S %e" -o "$build/chipsim_time.txt" \
    timeout -s TERM 10 "$build/chipsim/quarzel-chipsim" --mcu "$mcu" >/dev/null 2>&1 || true
  tail -1 "$build/chipsim_time.txt" | awk '{ printf "%-11s %.2f s user + %.2f s system over %.2f s = %.1f %% of one core\n", $1, $2, $3, $4, 100 * ($2 + $3) / $4 }'
done

echo "== transfer"
"$build/bench/chipsim_transfer_bench"

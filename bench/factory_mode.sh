#!/usr/bin/env bash
# Factory mode against quarzel-devsim paced at 115200 baud: one device alone, then eight at once (one
# refusing block 5), side by side in each round. Wall time and CPU time of quarzel-cli (user + system,
# children included), CPU time of the eight simulators, and the ratio eight / one.
# Usage: bench/factory_mode.sh [build folder] [rounds] [image KiB]   (defaults: build/native 3 16)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
build=${1:-build/native}
rounds=${2:-3}
kib=${3:-16}
cli=$build/cli/quarzel-cli
devsim=$build/sim/quarzel-devsim
[[ -x $cli && -x $devsim ]] || { echo "build quarzel-cli and quarzel-devsim in $build first" >&2; exit 2; }
work=$(mktemp -d)
sims=()
stop_sims() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  sims=()
}
trap 'stop_sims; rm -rf "$work"' EXIT

# An image of kib KiB of varied bytes as Intel-Hex.
python3 - "$work/fw.hex" "$kib" <<'PY'
import random, sys
random.seed(7)
data = bytes(random.randrange(256) for _ in range(int(sys.argv[2]) * 1024))
with open(sys.argv[1], "w") as out:
    for a in range(0, len(data), 16):
        rec = [16, (a >> 8) & 255, a & 255, 0] + list(data[a:a + 16])
        out.write(":" + "".join("%02X" % b for b in rec) + "%02X\n" % (-sum(rec) & 255))
    out.write(":00000001FF\n")
PY

# Starts one simulator paced like the real line and puts its port into $port (no subshell, so the
# simulator is remembered and stopped).
start_sim() {
  quarzel_start_sim "$work/sim${#sims[@]}.txt" /dev/null "$devsim" --baud 115200 --flash-size 32768 "$@" || exit 1
  sims+=("$SIM_PID")
  port=$SIM_PORT
}

# CPU seconds (user + system) a process has used so far.
cpu_of() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"
}

# Runs quarzel-cli; prints "wall user+system exit" (bash's time: the program and its children).
timed() {
  local code=0 TIMEFORMAT='%R %U %S'
  { time "$cli" update "$@" "$work/fw.hex" >"$work/out.json" 2>"$work/err.txt" || code=$?; } 2>"$work/time.txt"
  awk -v c="$code" '{ printf "%.2f %.2f %d\n", $1, $2 + $3, c }' "$work/time.txt"
}

echo "image ${kib} KiB, 115200 baud, $(nproc) cores, $rounds rounds"
printf '%-6s %-10s %-10s %-10s %-10s %-12s %-6s %s\n' round one_s one_cpu eight_s eight_cpu sims_cpu ratio "exit/json/ok/flash"
for round in $(seq "$rounds"); do
  start_sim --flash-out "$work/alone.bin"
  read -r one_s one_cpu one_code < <(timed --port "$port")
  stop_sims

  rm -f "$work"/flash*.bin
  ports=()
  for i in $(seq 0 7); do
    if [[ $i == 5 ]]; then
      start_sim --fault refuse --fault-block 5
    else
      start_sim --flash-out "$work/flash$i.bin"
    fi
    ports+=("$port")
  done
  list=$(IFS=,; echo "${ports[*]}")
  read -r eight_s eight_cpu eight_code < <(timed --json --port "$list")
  sims_cpu=0
  for pid in "${sims[@]}"; do sims_cpu=$(awk -v a="$sims_cpu" -v b="$(cpu_of "$pid")" 'BEGIN { print a + b }'); done
  stop_sims

  objects=$(grep -c '^{' "$work/out.json" || true)
  oks=$(grep -c '"ok":true' "$work/out.json" || true)
  same=0
  python3 - "$work/fw.hex" > "$work/image.bin" <<'PY'
import sys
data = bytearray()
for line in open(sys.argv[1]):
    b = bytes.fromhex(line.strip()[1:])
    if b[3] == 0:
        addr = (b[1] << 8) | b[2]
        data[addr:addr + b[0]] = b[4:4 + b[0]]
sys.stdout.buffer.write(bytes(data))
PY
  for i in 0 1 2 3 4 6 7; do cmp -s "$work/flash$i.bin" "$work/image.bin" && same=$((same + 1)); done
  ratio=$(awk -v a="$eight_s" -v b="$one_s" 'BEGIN { printf "%.3f", a / b }')
  printf '%-6s %-10s %-10s %-10s %-10s %-12s %-6s %s\n' "$round" "$one_s" "$one_cpu" "$eight_s" "$eight_cpu" \
    "$sims_cpu" "$ratio" "$one_code,$eight_code/$objects/$oks/$same of 7"
  [[ $oks == 7 ]] || cat "$work/out.json" >&2
done

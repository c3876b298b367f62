#!/usr/bin/env bash
# Compiles the programs of bench/programs for the PIC16F877A and prints, per
# program, the program words and data bytes the link used, the bank
# selections in the program (bcf/bsf of RP0 and RP1, counted in the HEX by
# gputils' disassembler) and the cycles the simulator takes to reach the
# program's end (the write of 1 to test_done; "-" for a program without it).
# Usage: bench/codesize.sh [build-dir]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/builds.sh
. "$root/bench/builds.sh"
bench_start "$@"
printf '%-12s %8s %8s %8s %10s\n' program words bytes banksel cycles
for src in "$root"/bench/programs/*.c; do
  name=$(basename "$src" .c)
  out=$(bench_build_program "$src" 16F877A "$work/$name" "$build") || {
    echo "$name: the build failed:"; echo "$out"; exit 1; }
  words=$(bench_words "$out")
  bytes=$(echo "$out" | sed -n 's/.*Data space *used *[0-9A-Fa-f]*h ( *\([0-9]*\)).*/\1/p')
  banksel=$(gpdasm -p p16f877a "$work/$name/main.hex" 2>/dev/null | grep -ciE 'b[cs]f[[:space:]]+0x0*3,[[:space:]]*0x[56]$' || true)
  cycles=-
  addr=$(awk '$1 == "_test_done" { print $2 }' "$work/$name/main.sym")
  if [ -n "$addr" ]; then
    printf 'break w 0x%s, (reg(0x%s) == 1)\nbreak c 100000000\nrun\nquit\n' "$addr" "$addr" > "$work/$name/run.stc"
    log=$(gpsim -i -S disable -p p16f877a -I "$work/$name/run.stc" "$work/$name/main.hex" 2>&1)
    hex=$(echo "$log" | sed -n 's/^0x\([0-9A-Fa-f]*\) p16f877a .*/\1/p' | head -1)
    [ -n "$hex" ] && cycles=$((16#$hex))
  fi
  printf '%-12s %8s %8s %8s %10s\n' "$name" "$words" "$bytes" "$banksel" "$cycles"
done

#!/usr/bin/env bash
# Assembles the hand-written versions of the programs of bench/programs
# (bench/hand/*.asm, gputils' assembler) and prints, per program, the words
# of the hand version next to the words zeph takes for the C program (as
# bench/codesize.sh counts them) and their ratio. With --check it also runs
# both in gpsim up to the write of 1 to test_done and compares the globals
# each hand file names on its "; globals:" line (name and size in bytes),
# printing "same" or the bytes that differ.
# Usage: bench/hand.sh [--check] [build-dir]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
# shellcheck source=bench/builds.sh
. "$root/bench/builds.sh"
bench_start "$@"

# hand_dump HEX ADDR-OF-TEST_DONE "ADDR SIZE"...: the bytes of each object,
# read when test_done becomes 1
hand_dump() {
  local hex=$1 done=$2 stc=$work/dump.stc obj a s k
  shift 2
  { printf 'break w 0x%s, (reg(0x%s) == 1)\nbreak c 10000000\nrun\n' "$done" "$done"
    for obj in "$@"; do
      read -r a s <<< "$obj"
      for ((k = 0; k < s; k++)); do printf 'reg(0x%x)\n' $((16#$a + k)); done
    done
    echo quit; } > "$stc"
  gpsim -i -S disable -p p16f877a -I "$stc" "$hex" 2>&1 | sed -n 's/.*REG[0-9A-Fa-f]*\[.*= \$\([0-9A-Fa-f]*\) .*/\1/p' | tr '\n' ' '
}

# hand_address LIST-OR-SYM NAME: a symbol's address in hex from gpasm's
# listing ("name 000000AB") or heron's symbol file ("_name AB ...")
hand_address() {
  awk -v n="$2" '$1 == n { sub(/^0+/, "", $2); print ($2 == "" ? "0" : $2); exit }' "$1"
}

printf '%-12s %8s %8s %8s %s\n' program hand zeph ratio "$([ $check = 1 ] && echo globals)"
for asm in "$root"/bench/hand/*.asm; do
  name=$(basename "$asm" .asm)
  d=$work/$name
  mkdir -p "$d"
  gpasm -q -I "$root/bench/hand" -o "$d/hand.hex" "$asm" > "$d/gpasm.out" 2>&1 || {
    echo "$name: gpasm failed:"; cat "$d/gpasm.out"; exit 1; }
  hand=$(sed -n 's/^Program Memory Words Used: *\([0-9]*\).*/\1/p' "$d/hand.lst")
  out=$(bench_build_program "$root/bench/programs/$name.c" 16F877A "$d/c" "$build") || {
    echo "$name: the build failed:"; echo "$out"; exit 1; }
  zeph=$(bench_words "$out")
  ratio=$(awk -v z="$zeph" -v h="$hand" 'BEGIN { printf "%.2f", z / h }')
  verdict=
  if [ $check = 1 ]; then
    read -r -a globals <<< "$(sed -n 's/^; globals: *//p' "$asm")"
    hand_objs=() zeph_objs=()
    for ((k = 0; k < ${#globals[@]}; k += 2)); do
      hand_objs+=("$(hand_address "$d/hand.lst" "${globals[k]}") ${globals[k + 1]}")
      zeph_objs+=("$(hand_address "$d/c/main.sym" "_${globals[k]}") ${globals[k + 1]}")
    done
    h=$(hand_dump "$d/hand.hex" "$(hand_address "$d/hand.lst" test_done)" "${hand_objs[@]}")
    z=$(hand_dump "$d/c/main.hex" "$(hand_address "$d/c/main.sym" _test_done)" "${zeph_objs[@]}")
    if [ -n "$h" ] && [ "$h" = "$z" ]; then verdict=same; else verdict="DIFFER: hand $h / zeph $z"; fi
  fi
  printf '%-12s %8s %8s %8s %s\n' "$name" "$hand" "$zeph" "$ratio" "$verdict"
done

#!/usr/bin/env bash
# Compiles every firmware program of codegen/tests/apps for each chip its
# `//chips` line names (with the test harness's prelude: a config word with
# the watchdog off and the FINISH macro) and prints "program chip words" per
# build, then the total of the words of the builds that linked and the
# number that did not. Compare two build trees by their outputs.
# Usage: bench/appsize.sh [build-dir] [jobs]   (default: build, nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${2:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one() {  # program file, chip
  local f=$1 chip=$2 name d lc cfg opts out words
  name=$(basename "$f" .c)
  d=$work/$name-$chip
  mkdir -p "$d"
  lc=$(echo "$chip" | tr 'A-Z' 'a-z')
  cfg="_WDT_OFF"
  grep -q "define __CONFIG(x1, x2)" "$build/include/pic$lc.h" && cfg="_WDT_OFF, 0x3FFF"
  { echo "#include <zeph.h>"; echo "__CONFIG($cfg);"; echo "volatile unsigned char test_done;"
    echo "#define FINISH() do { test_done = 1; for (;;) continue; } while (0)"
    echo '#line 1 "main.c"'; cat "$f"; } > "$d/main.c"
  opts=$(sed -n 's|^//options ||p' "$f" | tr '\n' ' ')
  # shellcheck disable=SC2086
  out=$(cd "$d" && TEMP=$d "$build/bin/zeph" --chip="$chip" --output=-mcof $opts main.c 2>&1) || true
  words=$(echo "$out" | sed -n 's/.*Program space *used *[0-9A-Fa-f]*h ( *\([0-9]*\)).*/\1/p')
  echo "$name $chip ${words:-FAIL}"
}
export -f one
export work build

for f in "$root"/codegen/tests/apps/*.c; do
  for chip in $(sed -n 's|^//chips ||p' "$f" | head -1); do
    echo "$f $chip"
  done
done | xargs -P "$jobs" -n 2 bash -c 'one "$0" "$1"' | sort > "$work/all.txt"
cat "$work/all.txt"
awk '$3 == "FAIL" { bad++ } $3 != "FAIL" { t += $3 } END { printf "total %d words, %d builds failed\n", t, bad }' "$work/all.txt"

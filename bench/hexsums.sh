#!/usr/bin/env bash
# Builds every HEX file the bench scripts build (each firmware program of
# codegen/tests/apps for every chip it names, as appsize.sh builds them, and
# each program of bench/programs for the PIC16F877A, as codesize.sh does)
# and prints one line per HEX file: its SHA-256 and "apps/<program>-<chip>"
# or "programs/<program>" ("FAILED" for a build that made no HEX file).
# Two build trees made the same files when the outputs are the same:
#   diff <(bench/hexsums.sh a) <(bench/hexsums.sh b)
# Usage: bench/hexsums.sh [build-dir] [jobs]   (default: build, nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/builds.sh
. "$root/bench/builds.sh"
bench_start "$@"

sum() {  # the HEX file, its name in the list
  if [ -f "$1" ]; then
    echo "$(sha256sum < "$1" | cut -d' ' -f1) $2"
  else
    echo "FAILED $2"
  fi
}

one() {  # program file, chip
  local f=$1 chip=$2 name d
  name=$(basename "$f" .c)
  d=$work/$name-$chip
  bench_build_app "$f" "$chip" "$d" "$build" > /dev/null
  sum "$d/main.hex" "apps/$name-$chip"
}
export -f one sum bench_build_app
export work build

{
  bench_app_builds "$root" | xargs -P "$jobs" -n 2 bash -c 'one "$0" "$1"'
  for f in "$root"/bench/programs/*.c; do
    name=$(basename "$f" .c)
    bench_build_program "$f" 16F877A "$work/programs/$name" "$build" > /dev/null || true
    sum "$work/programs/$name/main.hex" "programs/$name"
  done
} | sort -k2

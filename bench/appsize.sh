#!/usr/bin/env bash
# Compiles every firmware program of codegen/tests/apps for each chip its
# `//chips` line names (with the test harness's prelude: a config word with
# the watchdog off and the FINISH macro) and prints "program chip words" per
# build, then the total of the words of the builds that linked and the
# number that did not. Compare two build trees by their outputs.
# Usage: bench/appsize.sh [build-dir] [jobs]   (default: build, nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/builds.sh
. "$root/bench/builds.sh"
bench_start "$@"

one() {  # program file, chip
  local f=$1 chip=$2 name out words
  name=$(basename "$f" .c)
  out=$(bench_build_app "$f" "$chip" "$work/$name-$chip" "$build")
  words=$(bench_words "$out")
  echo "$name $chip ${words:-FAIL}"
}
export -f one bench_build_app bench_words
export work build

bench_app_builds "$root" | xargs -P "$jobs" -n 2 bash -c 'one "$0" "$1"' | sort > "$work/all.txt"
cat "$work/all.txt"
awk '$3 == "FAIL" { bad++ } $3 != "FAIL" { t += $3 } END { printf "total %d words, %d builds failed\n", t, bad }' "$work/all.txt"

# How the bench scripts build a program with a build tree's zeph; sourced by
# appsize.sh, codesize.sh and hexsums.sh (after setting root, the checkout),
# so that they all build alike.
#
# bench_start [build-dir] [jobs]
#   sets build (absolute; default: the checkout's build), jobs (default:
#   nproc) and work, a folder removed when the script ends
# bench_app_builds ROOT
#   one line "file chip" per build of codegen/tests/apps: each program for
#   every chip its `//chips` line names
# bench_build_app FILE CHIP DIR BUILD
#   DIR/main.c made of the app with the test harness's prelude (a config
#   word with the watchdog off and the FINISH macro) and compiled in DIR for
#   CHIP with the app's `//options`; prints zeph's output
# bench_build_program FILE CHIP DIR BUILD
#   the program copied to DIR/main.c as it is and compiled in DIR; prints
#   zeph's output and fails as zeph does
# bench_words OUTPUT
#   the program words of the link's memory summary in zeph's output

bench_start() {
  build=$(cd "${1:-$root/build}" && pwd)
  jobs=${2:-$(nproc)}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

bench_app_builds() {
  local f chip
  for f in "$1"/codegen/tests/apps/*.c; do
    for chip in $(sed -n 's|^//chips ||p' "$f" | head -1); do
      echo "$f $chip"
    done
  done
}

bench_build_app() {
  local f=$1 chip=$2 d=$3 build=$4 lc cfg opts
  mkdir -p "$d"
  lc=$(echo "$chip" | tr 'A-Z' 'a-z')
  cfg="_WDT_OFF"
  grep -q "define __CONFIG(x1, x2)" "$build/include/pic$lc.h" && cfg="_WDT_OFF, 0x3FFF"
  { echo "#include <zeph.h>"; echo "__CONFIG($cfg);"; echo "volatile unsigned char test_done;"
    echo "#define FINISH() do { test_done = 1; for (;;) continue; } while (0)"
    echo '#line 1 "main.c"'; cat "$f"; } > "$d/main.c"
  opts=$(sed -n 's|^//options ||p' "$f" | tr '\n' ' ')
  # shellcheck disable=SC2086
  (cd "$d" && TEMP=$d "$build/bin/zeph" --chip="$chip" --output=-mcof $opts main.c 2>&1) || true
}

bench_build_program() {
  local f=$1 chip=$2 d=$3 build=$4
  mkdir -p "$d"
  cp "$f" "$d/main.c"
  (cd "$d" && "$build/bin/zeph" --chip="$chip" --output=-mcof main.c 2>&1)
}

bench_words() {
  echo "$1" | sed -n 's/.*Program space *used *[0-9A-Fa-f]*h ( *\([0-9]*\)).*/\1/p'
}

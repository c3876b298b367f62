#!/usr/bin/env bash
# How time and memory grow with the input: generated inputs of 1x, 4x and
# 16x a base size (20,000 lines unless given) for the preprocessor, the
# parser, the code generator's reading (of the parser's output, and of a
# program of many small functions and globals), the assembler and the
# linker, and the driver's handling of many -D options. For
# each program and size it prints the wall time and the peak memory (and,
# where the peer program is installed, the peer's figures on the same input,
# measured in the same run, and the ratio), then the growth exponents from
# 1x to 16x: 1.0 is linear, 2.0 quadratic. Last, the whole chain on a
# one-file program against starting its programs with no work (--ver).
#
#
# Two parts more measure counts the base size does not set: the linker on
# 7,000, 7,500, 15,000 and 60,000 psects of one word each (with their
# bounds, more names than the 28,813 slots of its table order from 10,000
# psects on), and the debug converter writing ELF, COFF and COD for 5,000,
# 20,000, 80,000 and 320,000 symbols (bench/gen_inputs.py debug), with the
# time of each size against the size before. A third, funcs, times the code
# generation of whole programs of 500, 2,000, 4,000 and 8,000 small
# functions (bench/gen_inputs.py funcs), without and with an interrupt
# function, each size against 2,000. A fourth, onefunc, times one function
# of 1,000 to 8,000 parts (bench/gen_inputs.py onefunc), each size against
# the one before.
#
# Usage: bench/scaling.sh [build-dir] [base-lines] [part...]
#   (default: build 20000, every part; parts: lines psects debug funcs onefunc chain)
# Needs python3 and GNU time (/usr/bin/time; bench/measure.py runs each
# command under it). Not a timed test: run by hand on a quiet machine;
# Release builds give the figures worth quoting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
base=${2:-20000}
shift $(($# < 2 ? $# : 2))
parts=" ${*:-lines psects debug funcs onefunc chain} "
want() { [[ $parts == *" $1 "* ]]; }
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gen="python3 $root/bench/gen_inputs.py"
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

have() { command -v "$1" >/dev/null 2>&1; }

# measure NAME CMD...: runs CMD, records "seconds kbytes cpu-seconds" in
# $work/NAME.m: the wall time to the nanosecond clock's precision, the peak
# memory and the processor time (user and system). A run shorter than a
# second is repeated twice and the fastest of the three kept (on a shared
# machine one short run says little; a growth exponent from a 20 ms run
# measured to 10 ms said less); with MEASURE_RUNS=3 every run is made three
# times (sizes compared with each other). A failing command stops the
# benchmark with its error output.
measure() {
  local name=$1
  shift
  local best="" cpu="" kb=0 wall m c attempt
  for attempt in 1 2 3; do
    if ! python3 "$root/bench/measure.py" "$work/$name.one" "$work/$name.out" "$work/$name.err" "$@"; then
      echo "failed: $*" >&2
      tail -5 "$work/$name.err" >&2
      exit 1
    fi
    read -r wall m c < "$work/$name.one"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    if [ -z "$cpu" ] || awk -v a="$c" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then cpu=$c; fi
    if [ "$m" -gt "$kb" ]; then kb=$m; fi
    if [ "${MEASURE_RUNS:-}" != 3 ] && awk -v a="$wall" 'BEGIN { exit !(a >= 1) }'; then break; fi
  done
  echo "$(awk -v n="$best" 'BEGIN { printf "%.3f", n }') $kb $cpu" > "$work/$name.m"
}
secs() { cut -d' ' -f1 "$work/$1.m"; }
kb() { cut -d' ' -f2 "$work/$1.m"; }
cpu() { cut -d' ' -f3 "$work/$1.m"; }

# growth A B: the exponent e with B = A * 16^e
growth() { awk -v a="$1" -v b="$2" 'BEGIN { if (a <= 0) a = 0.005; if (b <= 0) b = 0.005; printf "%.2f", log(b / a) / log(16) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.005; printf "%.2f", a / b }'; }

printf '[16F877A]\nARCH=PIC14\nROMSIZE=FFFFF\nBANKS=4\n' > "$work/chips.ini"
# The peer linker's script: one code page large enough for every size.
cat > "$work/big.lkr" <<'EOF'
CODEPAGE   NAME=page    START=0x0      END=0xFFFFF
DATABANK   NAME=gpr0    START=0x20     END=0x6F
DATABANK   NAME=sfr0    START=0x0      END=0x1F     PROTECTED
SECTION    NAME=vars    RAM=gpr0
EOF

row() { # program size ours-name [peer-name]
  local prog=$1 size=$2 ours=$3 peer=${4:-}
  local line
  line=$(printf '%-9s %6s lines  %7.3f s %8.1f MB' "$prog" "$size" "$(secs "$ours")" \
    "$(awk -v k="$(kb "$ours")" 'BEGIN { print k / 1024 }')")
  if [ -n "$peer" ] && [ -f "$work/$peer.m" ]; then
    line+=$(printf '   peer %7.3f s %8.1f MB   time x%s  memory x%s' "$(secs "$peer")" \
      "$(awk -v k="$(kb "$peer")" 'BEGIN { print k / 1024 }')" \
      "$(ratio "$(secs "$ours")" "$(secs "$peer")")" "$(ratio "$(kb "$ours")" "$(kb "$peer")")")
  fi
  echo "$line"
}

echo "build: $build   base: $base lines   parts:$parts"
if want lines; then
sizes=(1 4 16)
for m in "${sizes[@]}"; do
  lines=$((base * m))
  d=$work/x$m
  mkdir -p "$d"
  $gen macros "$lines" "$d/macros.c"
  $gen parse "$lines" "$d/parse.i"
  $gen asm "$lines" "$d/big.as"
  $gen gpasm "$lines" "$d/big.asm"

  measure "wren$m" "$bin/wren" "$d/macros.c" "$d/macros.pre"
  have gcc && measure "gcc_e$m" gcc -E -P "$d/macros.c" -o "$d/macros.gcc"

  measure "plover$m" "$bin/plover" -v -u -fp -Gstrings,const -M -B -J -Y -r -QP,bank0 \
    "$d/parse.i" "$d/parse.p" "$d/parse.tmp"
  have gcc && measure "gcc_s$m" gcc -fsyntax-only -x c "$d/parse.i"

  stat -c %s "$d/parse.p" > "$d/icode.bytes"
  measure "read$m" "$build/bench/kestrel_bench" "$d/parse.p"
  # the program of many small functions: m modules of the base size
  small=()
  for ((k = 0; k < m; k++)); do
    $gen small "$base" "$d/small$k.i" $k
    measure "plover_small$m" "$bin/plover" -v -u -fp -Gstrings,const -M -B -J -Y -r -QP,bank0 \
      "$d/small$k.i" "$d/small$k.p" "$d/small$k.tmp"
    small+=("$d/small$k.p")
  done
  cat "${small[@]}" | wc -c > "$d/small.bytes"
  measure "readmany$m" "$build/bench/kestrel_bench" "${small[@]}"

  measure "osprey$m" "$bin/osprey" --chip=16F877A -C"$work/chips.ini" -o"$d/big.obj" "$d/big.as"
  have gpasm && measure "gpasm$m" gpasm -c -p p16f877a -w 2 -o "$d/big.o" "$d/big.asm"

  measure "heron$m" "$bin/heron" -z -Q16F877A -o"$d/big.cof" -M"$d/big.map" \
    -ACODE=0-FFFFFh -ABANK0=20h-6Fh -ptext0=CODE -prbss_0=BANK0 -DCODE=2 "$d/big.obj"

  # the driver's option engine: one -D option per 5 base lines, nothing run
  : > "$d/one.c"
  mapfile -t defines < <(seq -f '-DM%g=1' 1 $((lines / 5)))
  measure "zeph$m" "$bin/zeph" --chip=16F877A --noexec -C -Q "${defines[@]}" "$d/one.c"
  have gplink && [ -f "$d/big.o" ] && measure "gplink$m" gplink -q -s "$work/big.lkr" -o "$d/big.hex" "$d/big.o"
done

echo
for m in "${sizes[@]}"; do row wren $((base * m)) "wren$m" "gcc_e$m"; done
for m in "${sizes[@]}"; do row plover $((base * m)) "plover$m" "gcc_s$m"; done
# reading: the intermediate code's size, the bytes of memory per byte, and
# what kestrel_bench says it read (readmany: the program of many small
# functions, in 1, 4 and 16 modules of the base size)
reading_rows() { # label measurement-prefix bytes-file
  for m in "${sizes[@]}"; do
    row "$1" $((base * m)) "$2$m"
    printf '          intermediate code %d bytes, %.1f bytes of memory per byte; %s\n' \
      "$(cat "$work/x$m/$3")" \
      "$(awk -v k="$(kb "$2$m")" -v b="$(cat "$work/x$m/$3")" 'BEGIN { print k * 1024 / b }')" \
      "$(sed 's/^read [^,]*, //' "$work/$2$m.out")"
  done
}
reading_rows reading read icode.bytes
reading_rows readmany readmany small.bytes
for m in "${sizes[@]}"; do row osprey $((base * m)) "osprey$m" "gpasm$m"; done
for m in "${sizes[@]}"; do row heron $((base * m)) "heron$m" "gplink$m"; done
for m in "${sizes[@]}"; do row zeph-D $((base * m / 5)) "zeph$m"; done

# The processor time's exponent beside the wall time's: on a shared
# machine the wall time of one size may take another program's turns.
echo
echo "growth exponents, 1x to 16x (wall time, processor time, memory):"
for p in wren gcc_e plover gcc_s read readmany osprey gpasm heron gplink zeph; do
  [ -f "$work/${p}1.m" ] && [ -f "$work/${p}16.m" ] || continue
  printf '  %-8s time %s  cpu %s  memory %s\n' "$p" "$(growth "$(secs "${p}1")" "$(secs "${p}16")")" \
    "$(growth "$(cpu "${p}1")" "$(cpu "${p}16")")" "$(growth "$(kb "${p}1")" "$(kb "${p}16")")"
done
fi

# Wall and processor time of a size against the size before it, beside the
# growth of the size (each run three times, the fastest kept).
versus() { # measurement-now measurement-before size-now size-before
  awk -v a="$(secs "$1")" -v b="$(secs "$2")" -v c="$(cpu "$1")" -v d="$(cpu "$2")" -v n="$3" -v m="$4" \
    'BEGIN { if (b <= 0) b = 0.005; if (d <= 0) d = 0.005;
             printf "time x%.2f, cpu x%.2f for size x%.2f", a / b, c / d, n / m }'
}

# The linker on many one-word psects: their names, bounds and placement.
if want psects; then
  echo
  previous=""
  for n in 7000 7500 15000 60000; do
    $gen psects "$n" "$work/p$n.as"
    "$bin/osprey" --chip=16F877A -C"$work/chips.ini" -o"$work/p$n.obj" "$work/p$n.as"
    MEASURE_RUNS=3 measure "psects$n" "$bin/heron" -z -Q16F877A -o"$work/p$n.cof" -M"$work/p$n.map" -H"$work/p$n.sym" \
      -ACODE=0-FFFFFh -DCODE=2 "$work/p$n.obj"
    line=$(printf 'heron     %6d psects %7.3f s %8.1f MB' "$n" "$(secs "psects$n")" \
      "$(awk -v k="$(kb "psects$n")" 'BEGIN { print k / 1024 }')")
    [ -z "$previous" ] || line+="   $(versus "psects$n" "psects$previous" "$n" "$previous")"
    echo "$line"
    previous=$n
  done
fi

# The debug converter on generated symbol and SDB files, each format alone.
if want debug; then
  echo
  for f in elf cof cod; do
    previous=""
    for n in 5000 20000 80000 320000; do
      d=$work/debug$n
      [ -d "$d" ] || $gen debug "$n" "$d"
      (cd "$d" && MEASURE_RUNS=3 measure "$f$n" "$bin/egret" -m -P16F877A,PIC14 -NCODE main.hex main.sym -o$f) || exit 1
      line=$(printf 'egret %-3s %6d symbols %7.3f s %8.1f MB' "$f" "$n" "$(secs "$f$n")" \
        "$(awk -v k="$(kb "$f$n")" 'BEGIN { print k / 1024 }')")
      [ -z "$previous" ] || line+="   $(versus "$f$n" "$f$previous" "$n" "$previous")"
      echo "$line"
      previous=$n
    done
  done
fi

# Code generation of whole programs of many small functions, without and
# with an interrupt function. Four times the functions should take less
# than four times the time (the fixed cost of reading the libraries helps
# a little).
if want funcs; then
  kestrel_args=(-Og9 -PZEPHP16F877A,2,8192,4,1,7,0,1 -PMIRROR=0,0,0,0 -PCOMMON=070h-07Fh
    -PRAM=020h-06Fh,0A0h-0EFh,0110h-016Fh,0190h-01EFh
    -PBANK0=020h-07Fh -PBANK1=0A0h-0EFh -PBANK2=0110h-016Fh -PBANK3=0190h-01EFh)
  for isr in 0 1; do
    echo
    for n in 500 2000 4000 8000; do
      d=$work/funcs$isr-$n
      mkdir -p "$d"
      $gen funcs "$n" "$d/funcs.i" "$isr"
      "$bin/plover" -u -fp -Gstrings,const -M -B -J -Y -r -QP,bank0 -QI,interrupt "$d/funcs.i" "$d/funcs.p" \
        "$d/funcs.tmp" >/dev/null
      MEASURE_RUNS=3 measure "funcs$isr-$n" "$bin/kestrel" "${kestrel_args[@]}" -A"$d/funcs.as" "$d/funcs.p"
      line=$(printf 'kestrel   %6d functions%s %7.3f s %8.1f MB' "$n" "$([ "$isr" = 1 ] && echo ', interrupt' || echo '           ')" \
        "$(secs "funcs$isr-$n")" "$(awk -v k="$(kb "funcs$isr-$n")" 'BEGIN { print k / 1024 }')")
      [ "$n" -le 2000 ] || line+="   $(versus "funcs$isr-$n" "funcs$isr-2000" "$n" 2000)"
      echo "$line"
    done
  done
fi

# Code generation of one long function (bench/gen_inputs.py onefunc): parts
# of tests and stores, counted loops and loops over an array, each with
# locals of its own, so that its statements, labels, loops and autos grow
# together. Each size against the one before; linear growth gives about 2.
if want onefunc; then
  kestrel_args=(-Og9 -PZEPHP16F877A,2,8192,4,1,7,0,1 -PMIRROR=0,0,0,0 -PCOMMON=070h-07Fh
    -PRAM=020h-06Fh,0A0h-0EFh,0110h-016Fh,0190h-01EFh
    -PBANK0=020h-07Fh -PBANK1=0A0h-0EFh -PBANK2=0110h-016Fh -PBANK3=0190h-01EFh)
  echo
  previous=""
  for n in 1000 2000 4000 8000; do
    d=$work/onefunc-$n
    mkdir -p "$d"
    $gen onefunc "$n" "$d/onefunc.i"
    "$bin/plover" -u -fp -Gstrings,const -M -B -J -Y -r -QP,bank0 -QI,interrupt "$d/onefunc.i" "$d/onefunc.p" \
      "$d/onefunc.tmp" >/dev/null
    MEASURE_RUNS=3 measure "onefunc-$n" "$bin/kestrel" "${kestrel_args[@]}" -A"$d/onefunc.as" "$d/onefunc.p"
    line=$(printf 'kestrel   one function of %6d parts %7.3f s %8.1f MB' "$n" "$(secs "onefunc-$n")" \
      "$(awk -v k="$(kb "onefunc-$n")" 'BEGIN { print k / 1024 }')")
    [ -z "$previous" ] || line+="   $(versus "onefunc-$n" "onefunc-$previous" "$n" "$previous")"
    echo "$line"
    previous=$n
  done
fi

if want chain; then
# The whole chain on a one-file assembly program against starting the same
# programs, as often as the chain runs each, with no work (--ver): the
# driver's own cost and the programs' start-up show here.
echo
mkdir -p "$work/chain"
printf '\tFNCONF\tfnauto0,??,?\n\tpsect\tmaintext,class=CODE,delta=2\n\tglobal\t_main\n_main:\n\tmovlw\t1\n\tmovwf\t0x7F\n\tgoto\t$\n' \
  > "$work/chain/main.as"
progs=$(cd "$work/chain" && "$bin/zeph" --chip=16F877A -V main.as 2>&1 | awk '$1 ~ /^[a-z]+$/ && $1 != "del" { print $1 }' || true)
rounds=10
chain=0
idle=0
for ((i = 0; i < rounds; i++)); do
  start=$(date +%s%N)
  (cd "$work/chain" && "$bin/zeph" --chip=16F877A main.as >/dev/null 2>&1)
  chain=$((chain + $(date +%s%N) - start))
  start=$(date +%s%N)
  "$bin/zeph" --ver >/dev/null 2>&1 || true
  for p in $progs; do "$bin/$p" --ver >/dev/null 2>&1 || true; done
  idle=$((idle + $(date +%s%N) - start))
done
echo "chain:" zeph $progs
printf 'chain on one assembly file %.1f ms, the same programs started with --ver %.1f ms: x%s\n' \
  "$(awk -v n=$chain -v r=$rounds 'BEGIN { print n / r / 1e6 }')" \
  "$(awk -v n=$idle -v r=$rounds 'BEGIN { print n / r / 1e6 }')" "$(ratio "$chain" "$idle")"
fi

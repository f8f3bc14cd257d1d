#!/usr/bin/env bash
# Throughput and memory of vorka against three floors: a plain line copier,
# the same copier split over three threads, and cat.
#
#   bench/run.sh [--quick] [--tty]
#   bench/run.sh --targets [targets.sh's options]
#
# Builds Release into build-bench/, generates the inputs into a temporary
# directory, runs every program once to warm the page cache and then in
# rounds, the programs taking turns (in a different order each round), and
# prints median wall time, MB/s and peak RSS with the ratios to each floor.
# Outputs go to the same temporary directory for all programs.
#
#   vorka_copier    one thread: read 1 MiB, memchr for LF, drop CRs, write
#                   CR LF through a 1 MiB buffer. The least a line tool does.
#   vorka_copier3   the same bytes out, with reading, transforming and
#                   writing on three threads: the slowest stage, not their sum.
#   cat             no transformation at all. GNU cat copies with
#                   copy_file_range, inside the kernel, so it never reads the
#                   bytes into user memory: a ceiling no line tool can reach.
#
# --quick uses small inputs and fewer rounds (well under a minute).
# --tty also times vorka with its error stream on a pseudo-terminal, where
# the progress count is written as it changes, against a file.
set -euo pipefail

# The speed targets (ratios of interleaved rounds pinned to two cores,
# instructions per byte): bench/targets.sh, which --targets runs.
if [ "${1:-}" = --targets ]; then
  shift
  exec "$(dirname "$0")/targets.sh" "$@"
fi

quick=0
tty=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    --tty) tty=1 ;;
    *)
      echo "usage: $0 [--quick] [--tty]" >&2
      exit 2
      ;;
  esac
done

# shellcheck source=bench/build.sh
. "$(dirname "$0")/build.sh"
bench_build bench vorka vorka_gen vorka_copier vorka_copier3 vorka_bandwidth vorka_runner

vorka=$build/vorka
gen=$build/bench/vorka_gen
copier=$build/bench/vorka_copier
copier3=$build/bench/vorka_copier3
bandwidth=$build/bench/vorka_bandwidth
runner=$build/bench/vorka_runner
cat=$(command -v cat)
programs=(vorka copier copier3 cat)
: >"$work/empty"

# name kind size [generator options]
MB=1000000
if [ $quick = 1 ]; then
  rounds=3
  smallRounds=5 smallRuns=10
  inputs=(
    "real-1M real $((1 * MB))"
    "real-4M real $((4 * MB))"
    "real-8M real $((8 * MB))"
    "real-8M-crlf real $((8 * MB)) crlf"
    "plain-8M plain $((8 * MB))"
    "spaces-4M spaces $((4 * MB))"
    "spaces-8M spaces $((8 * MB))"
    "spaces-8M-crlf spaces $((8 * MB)) crlf 1"
    "dense-4M dense $((4 * MB))"
    "dense-8M dense $((8 * MB))"
    "dense-8M-40% dense $((8 * MB)) directives=40 2"
    "dense-8M-flat dense $((8 * MB)) depth=3 3"
    "varied-8M varied $((8 * MB))"
    "swings-8M swings $((8 * MB))"
    "deep-4M deep $((4 * MB))"
    "deep-8M deep $((8 * MB))"
    "line-4M line $((4 * MB))"
    "line-8M line $((8 * MB))"
  )
  pairs=("real-4M real-8M" "spaces-4M spaces-8M" "dense-4M dense-8M" "deep-4M deep-8M"
    "line-4M line-8M")
  sameMemory="real-1M real-8M"
  stages=real-8M
  bandwidthInput="plain 8"
  ttyInputs=("lines-1e6 lines 1000000")
else
  rounds=7
  smallRounds=10 smallRuns=30
  inputs=(
    "real-1M real $((1 * MB))"
    "real-20M real $((20 * MB))"
    "real-100M real $((100 * MB))"
    "real-200M real $((200 * MB))"
    "real-200M-crlf real $((200 * MB)) crlf"
    "plain-200M plain $((200 * MB))"
    "spaces-100M spaces $((100 * MB))"
    "spaces-200M spaces $((200 * MB))"
    "spaces-200M-crlf spaces $((200 * MB)) crlf 1"
    "dense-50M dense $((50 * MB))"
    "dense-100M dense $((100 * MB))"
    "dense-100M-crlf dense $((100 * MB)) crlf 1"
    "dense-100M-40% dense $((100 * MB)) directives=40 2"
    "dense-100M-95% dense $((100 * MB)) directives=95 depth=16 4"
    "dense-100M-flat dense $((100 * MB)) depth=3 3"
    "varied-200M varied $((200 * MB))"
    "swings-100M swings $((100 * MB))"
    "deep-8M deep $((8 * MB))"
    "deep-16M deep $((16 * MB))"
    "line-50M line $((50 * MB))"
    "line-100M line $((100 * MB))"
  )
  pairs=("real-100M real-200M" "spaces-100M spaces-200M" "dense-50M dense-100M"
    "deep-8M deep-16M" "line-50M line-100M")
  sameMemory="real-20M real-200M"
  stages=real-200M
  bandwidthInput="plain 200"
  ttyInputs=("lines-1e6 lines 1000000" "lines-1e7 lines 10000000")
fi

# Prints "median_ns max_rss_kib" of the runner lines in a file.
summarize() {
  sort -n "$1" | awk '{ t[NR] = $1; if ($2 > r) r = $2 }
    END { printf "%d %d\n", t[int((NR + 1) / 2)], r }'
}

outputs() {
  echo "$work/$1.ASM" "$work/copy.out" "$work/copy3.out" "$work/cat.out" "$work"/*.stdout \
    "$work"/*.stderr
}

# Before each timed run the outputs of earlier runs are removed and written
# back, so that no run pays for another's: emptying a file whose pages are
# still being written waits for them, and write-back running beside a run
# takes time from it.
settle() {
  # shellcheck disable=SC2046
  rm -f $(outputs "$1")
  sync
}

# The runner bounds every run in time, memory and file size; timeout bounds
# the runner itself.
run() {
  timeout 900 "$runner" "$@"
}

# `runs` timed runs of one program on an input, appended to <sink>.<program>.
# Each run starts settled, small ones too: run back to back, each would pay
# for the write-back the one before started (ext4 flushes a file that is
# truncated and rewritten, or renamed over, when it is closed), and a program
# that writes three files (vorka: the output, the line end on standard
# output, the progress count on the error stream) would pay three times
# where cat pays once.
runProgram() {
  local prog=$1 name=$2 runs=$3 sink=$4 i
  for ((i = 0; i < runs; ++i)); do
    settle "$name"
    case $prog in
      vorka)
        run 1 "$work/empty" "$work/vorka.stdout" "$work/vorka.stderr" "$vorka" "$work/$name"
        ;;
      copier)
        run 1 "$work/empty" "$work/copier.stdout" "$work/copier.stderr" "$copier" \
          "$work/$name.A" "$work/copy.out"
        ;;
      copier3)
        run 1 "$work/empty" "$work/copier3.stdout" "$work/copier3.stderr" "$copier3" \
          "$work/$name.A" "$work/copy3.out"
        ;;
      cat)
        run 1 "$work/$name.A" "$work/cat.out" "$work/cat.stderr" "$cat"
        ;;
    esac >>"$sink.$prog"
  done
}

# Round r runs the programs starting from the r-th, so that none always runs
# right after the same other one.
runRound() {
  local name=$1 runs=$2 sink=$3 round=$4 n=${#programs[@]}
  for ((k = 0; k < n; ++k)); do
    runProgram "${programs[(round + k) % n]}" "$name" "$runs" "$sink"
  done
}

# Both copiers must write the same bytes; the three-stage one also reports
# how long each of its stages worked, kept for the input named in $stages.
checkCopiers() {
  local name=$1
  settle "$name"
  run 1 "$work/empty" "$work/check.stdout" "$work/check1.stderr" "$copier" "$work/$name.A" \
    "$work/copy.out" >"$work/check.times"
  run 1 "$work/empty" "$work/check.stdout" "$work/stages.$name" "$copier3" "$work/$name.A" \
    "$work/copy3.out" -v >"$work/check.times"
  if ! cmp -s "$work/copy.out" "$work/copy3.out"; then
    echo "vorka_copier and vorka_copier3 wrote different bytes for $name" >&2
    exit 1
  fi
}

declare -A bytes time rss
measure() {
  local name=$1 runs=$2 rounds=$3
  runRound "$name" 1 "$work/warm" 0 # warms the page cache, not counted
  for ((i = 0; i < rounds; ++i)); do runRound "$name" "$runs" "$work/$name" "$i"; done
  bytes[$name]=$(stat -c %s "$work/$name.A")
  for prog in "${programs[@]}"; do
    read -r t r < <(summarize "$work/$name.$prog")
    time[$name.$prog]=$t
    rss[$name.$prog]=$r
  done
  checkCopiers "$name"
  settle "$name"
}

row() {
  local name=$1
  awk -v n="$name" -v b="${bytes[$name]}" -v tv="${time[$name.vorka]}" \
    -v tc="${time[$name.copier]}" -v t3="${time[$name.copier3]}" -v tk="${time[$name.cat]}" \
    -v rv="${rss[$name.vorka]}" -v rc="${rss[$name.copier]}" -v r3="${rss[$name.copier3]}" \
    'BEGIN {
      printf "| %-16s | %6.1f | %8.2f | %5.0f | %8.2f | %8.2f | %7.2f | %5.2f | %5.2f | %5.2f |" \
        " %5.1f | %5.1f | %5.1f |\n",
        n, b / 1e6, tv / 1e6, b / 1e6 / (tv / 1e9), tc / 1e6, t3 / 1e6, tk / 1e6, tv / tc,
        tv / t3, tv / tk, rv / 1024, rc / 1024, r3 / 1024 }'
}

echo "vorka benchmark on $(nproc) cores, inputs and outputs in $work"
echo "(median of $rounds rounds; times in ms; RSS is peak resident MiB)"
echo
printf '%s\n' \
  "| input            |     MB | vorka ms |  MB/s |    cp ms |   cp3 ms |  cat ms |  v/cp | v/cp3 | v/cat | v RSS | cpRSS | cp3RS |" \
  "|------------------|--------|----------|-------|----------|----------|---------|-------|-------|-------|-------|-------|-------|"
for line in "${inputs[@]}"; do
  read -r name kind size options <<<"$line"
  # shellcheck disable=SC2086
  "$gen" "$kind" "$size" "$work/$name.A" $options
  measure "$name" 1 "$rounds"
  row "$name"
  rm -f "$work/$name.A"
done

# Start-up: a small file, many runs in each round.
"$gen" lines 2000 "$work/lines-2000.A"
measure lines-2000 "$smallRuns" "$smallRounds"
row lines-2000
rm -f "$work/lines-2000.A"

echo
echo "Linear growth (time ratio for the size ratio):"
for pair in "${pairs[@]}"; do
  read -r a b <<<"$pair"
  awk -v a="$a" -v b="$b" -v ba="${bytes[$a]}" -v bb="${bytes[$b]}" -v ta="${time[$a.vorka]}" \
    -v tb="${time[$b.vorka]}" \
    'BEGIN { printf "  %-12s -> %-12s size x%.2f  time x%.2f\n", a, b, bb / ba, tb / ta }'
done
read -r a b <<<"$sameMemory"
echo "Peak RSS: $a $((${rss[$a.vorka]} / 1024)) MiB, $b $((${rss[$b.vorka]} / 1024)) MiB"

echo
echo "vorka_copier3 on $stages, the time each stage spent working and waiting on another:"
sed 's/^/  /' "$work/stages.$stages"

read -r kind size <<<"$bandwidthInput"
"$gen" "$kind" $((size * MB)) "$work/bandwidth.A"
cat "$work/bandwidth.A" >"$work/bandwidth.out" # warms the page cache
rm -f "$work/bandwidth.out"
memcpyRate=$(run 1 "$work/empty" "$work/bandwidth.stdout" "$work/bandwidth.stderr" \
  "$bandwidth" memcpy 256 >"$work/bandwidth.times" && cat "$work/bandwidth.stdout")
readRate=$(run 1 "$work/empty" "$work/bandwidth.stdout" "$work/bandwidth.stderr" \
  "$bandwidth" read "$work/bandwidth.A" >"$work/bandwidth.times" && cat "$work/bandwidth.stdout")
writeRate=$(run 1 "$work/empty" "$work/bandwidth.stdout" "$work/bandwidth.stderr" \
  "$bandwidth" write "$work/bandwidth.out" "$size" >"$work/bandwidth.times" &&
  cat "$work/bandwidth.stdout")
rm -f "$work/bandwidth.A" "$work/bandwidth.out"
echo
echo "Bandwidth, one thread: memcpy of 256 MiB $memcpyRate GB/s;" \
  "read() of $size MB from the page cache $readRate GB/s;" \
  "write() of a new $size MB file $writeRate GB/s"

[ $tty = 1 ] || exit 0

# vorka writes its progress count every 20 lines; on a terminal each count
# goes out as it is made, to a file it waits in a buffer.
echo
echo "Progress count on a terminal (error stream on a pseudo-terminal) against a file:"
for line in "${ttyInputs[@]}"; do
  read -r name kind size <<<"$line"
  "$gen" "$kind" "$size" "$work/$name.A"
  for ((i = 0; i <= rounds; ++i)); do
    sink=$work/$name
    [ $i = 0 ] && sink=$work/warm # the first round warms the page cache
    order="file tty"
    [ $((i % 2)) = 1 ] && order="tty file"
    for side in $order; do
      settle "$name"
      err=$work/vorka.stderr
      [ "$side" = tty ] && err=pty
      run 1 "$work/empty" "$work/vorka.stdout" "$err" "$vorka" "$work/$name" >>"$sink.$side"
    done
  done
  read -r tf _ < <(summarize "$work/$name.file")
  read -r tt _ < <(summarize "$work/$name.tty")
  awk -v n="$name" -v f="$tf" -v t="$tt" \
    'BEGIN { printf "  %-10s file %8.2f ms  terminal %8.2f ms  terminal/file %.2f\n",
      n, f / 1e6, t / 1e6, t / f }'
  settle "$name"
  rm -f "$work/$name.A"
done

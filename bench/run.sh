#!/usr/bin/env bash
# Throughput and memory of vorka against a plain line copier and cat.
#
#   bench/run.sh [--quick]
#
# Builds Release into build-bench/, generates the inputs into a temporary
# directory, runs every program once to warm the page cache and then several
# times interleaved, and prints median wall time, MB/s and peak RSS with the
# ratios to the copier and to cat. Outputs go to the same temporary directory
# for all three programs. --quick uses small inputs and fewer runs.
set -euo pipefail

quick=0
[ "${1:-}" = "--quick" ] && quick=1

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORKA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKA_TESTS=OFF >/dev/null
cmake --build "$build" -j --target vorka vorka_gen vorka_copier vorka_runner >/dev/null

vorka=$build/vorka
gen=$build/bench/vorka_gen
copier=$build/bench/vorka_copier
runner=$build/bench/vorka_runner
cat=$(command -v cat)

work=$(mktemp -d "${TMPDIR:-/tmp}/vorka-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

MB=1000000
if [ $quick = 1 ]; then
  reps=3
  smallReps=50
  inputs=(
    "real-1M real $((1 * MB))"
    "real-4M real $((4 * MB))"
    "real-8M real $((8 * MB))"
    "real-8M-crlf real $((8 * MB)) crlf"
    "plain-8M plain $((8 * MB))"
    "deep-4M deep $((4 * MB))"
    "deep-8M deep $((8 * MB))"
    "line-4M line $((4 * MB))"
    "line-8M line $((8 * MB))"
  )
  pairs=("real-4M real-8M" "deep-4M deep-8M" "line-4M line-8M")
  sameMemory="real-1M real-8M"
else
  reps=7
  smallReps=300
  inputs=(
    "real-1M real $((1 * MB))"
    "real-20M real $((20 * MB))"
    "real-100M real $((100 * MB))"
    "real-200M real $((200 * MB))"
    "real-200M-crlf real $((200 * MB)) crlf"
    "plain-200M plain $((200 * MB))"
    "deep-8M deep $((8 * MB))"
    "deep-16M deep $((16 * MB))"
    "line-50M line $((50 * MB))"
    "line-100M line $((100 * MB))"
  )
  pairs=("real-100M real-200M" "deep-8M deep-16M" "line-50M line-100M")
  sameMemory="real-20M real-200M"
fi

# Prints "median_ns max_rss_kib" of the runner lines in a file.
summarize() {
  sort -n "$1" | awk '{ t[NR] = $1; if ($2 > r) r = $2 }
    END { printf "%d %d\n", t[int((NR + 1) / 2)], r }'
}

# Before each timed run the outputs of earlier runs are removed and written
# back, so that no run pays for another's: emptying a file whose pages are
# still being written waits for them, and write-back running beside a run
# takes time from it.
settle() {
  rm -f "$work/$1.ASM" "$work/copy.out" "$work/cat.out"
  sync
}

# One run of each program on an input, results appended to $work/<name>.<prog>.
runOnce() {
  local name=$1 runs=$2 sink=${3:-/dev/null}
  settle "$name"
  "$runner" "$runs" /dev/null /dev/null /dev/null "$vorka" "$work/$name" >>"$sink.vorka"
  settle "$name"
  "$runner" "$runs" /dev/null /dev/null /dev/null "$copier" "$work/$name.A" "$work/copy.out" \
    >>"$sink.copier"
  settle "$name"
  "$runner" "$runs" "$work/$name.A" "$work/cat.out" /dev/null "$cat" >>"$sink.cat"
}

declare -A bytes time rss
measure() {
  local name=$1 runs=$2 rounds=$3
  runOnce "$name" 1 "$work/warm"  # warms the page cache, not counted
  for ((i = 0; i < rounds; ++i)); do runOnce "$name" "$runs" "$work/$name"; done
  bytes[$name]=$(stat -c %s "$work/$name.A")
  for prog in vorka copier cat; do
    read -r t r < <(summarize "$work/$name.$prog")
    time[$name.$prog]=$t
    rss[$name.$prog]=$r
  done
  rm -f "$work/$name.ASM" "$work/copy.out" "$work/cat.out"
}

row() {
  local name=$1
  awk -v n="$name" -v b="${bytes[$name]}" -v tv="${time[$name.vorka]}" \
    -v tc="${time[$name.copier]}" -v tk="${time[$name.cat]}" -v rv="${rss[$name.vorka]}" \
    -v rc="${rss[$name.copier]}" 'BEGIN {
      printf "| %-14s | %7.1f | %9.2f | %6.0f | %9.2f | %8.2f | %5.2f | %5.2f | %7.1f | %7.1f |\n",
        n, b / 1e6, tv / 1e6, b / 1e6 / (tv / 1e9), tc / 1e6, tk / 1e6, tv / tc, tv / tk,
        rv / 1024, rc / 1024 }'
}

echo "vorka benchmark on $(nproc) cores, inputs and outputs in $work"
echo
echo "| input          |      MB |  vorka ms |   MB/s | copier ms |   cat ms |  v/cp | v/cat | RSS MiB | cp RSS  |"
echo "|----------------|---------|-----------|--------|-----------|----------|-------|-------|---------|---------|"
for spec in "${inputs[@]}"; do
  read -r name kind size variant <<<"$spec"
  "$gen" "$kind" "$size" "$work/$name.A" ${variant:-}
  measure "$name" 1 "$reps"
  row "$name"
  rm -f "$work/$name.A"
done

# Start-up: a small file, many runs.
"$gen" lines 2000 "$work/lines-2000.A"
measure lines-2000 "$smallReps" 1
row lines-2000

echo
echo "Linear growth (time ratio for the size ratio):"
for pair in "${pairs[@]}"; do
  read -r a b <<<"$pair"
  awk -v a="$a" -v b="$b" -v ba="${bytes[$a]}" -v bb="${bytes[$b]}" -v ta="${time[$a.vorka]}" \
    -v tb="${time[$b.vorka]}" \
    'BEGIN { printf "  %-10s -> %-10s size x%.2f  time x%.2f\n", a, b, bb / ba, tb / ta }'
done
read -r a b <<<"$sameMemory"
echo "Peak RSS: $a $((${rss[$a.vorka]} / 1024)) MiB, $b $((${rss[$b.vorka]} / 1024)) MiB"

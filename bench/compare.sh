#!/usr/bin/env bash
# Runs two vorka builds on the same generated inputs and compares every
# stream byte for byte: the output file, standard output, the error stream
# and the exit status. Used to show that a speed change changes nothing else.
#
#   bench/compare.sh <old vorka> <new vorka> <vorka_gen>
set -euo pipefail
old=$(realpath "$1") new=$(realpath "$2") gen=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorka-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

inputs=(
  "real 3000000" "real 3000000 crlf" "plain 1000000" "lines 2000" "line 3000000"
  "line 3000000 crlf" "deep 4000000" "spaces 3000000" "spaces 3000000 crlf 1" "dense 3000000"
  "dense 3000000 directives=95 depth=16 2" "dense 3000000 depth=3 3" "varied 5000000" "swings 3000000"
)
for seed in $(seq 1 40); do inputs+=("mix $((seed * 5000)) $seed"); done
inputs+=("mix 3000000 99")

failed=0
n=0
for input in "${inputs[@]}"; do
  read -r kind size variant <<<"$input"
  n=$((n + 1))
  "$gen" "$kind" "$size" "$work/in.A" ${variant:-}
  for side in old new; do
    bin=$old
    [ $side = new ] && bin=$new
    set +e
    (cd "$work" && "$bin" in >"$side.stdout" 2>"$side.stderr")
    echo $? >"$work/$side.status"
    set -e
    mv "$work/in.ASM" "$work/$side.ASM"
  done
  for part in ASM stdout stderr status; do
    if ! cmp -s "$work/old.$part" "$work/new.$part"; then
      echo "DIFFERENT $part on: $input"
      failed=1
    fi
  done
done
[ $failed = 0 ] && echo "all $n inputs identical on every stream"
exit $failed

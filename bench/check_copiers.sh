#!/usr/bin/env bash
# Checks that the benchmark's two copiers write what they claim: every CR
# dropped, every LF written as CR LF, nothing else changed. Each is compared
# with perl doing the same on the whole file, on generated sources of every
# kind and on inputs that put CRs and LFs where the copiers cut their work:
# the ends of 16- and 64-byte steps, of the three-stage copier's 256 KiB
# blocks and of the single copier's 1 MiB blocks.
#
#   bench/check_copiers.sh [build dir]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VORKA_BENCH_BUILD:-$root/build-bench}}
work=$(mktemp -d "${TMPDIR:-/tmp}/vorka-copiers-XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKA_TESTS=OFF &&
    cmake --build "$build" -j --target vorka_gen vorka_copier vorka_copier3 vorka_runner
} >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
gen=$build/bench/vorka_gen
runner=$build/bench/vorka_runner

# Inputs made by the generator: "kind size [options]".
generated=(
  "real 3000000" "real 3000000 crlf" "plain 1000000" "lines 2000" "line 3000000"
  "line 3000000 crlf" "deep 4000000" "spaces 3000000 crlf" "dense 3000000" "varied 5000000"
)
for seed in $(seq 1 20); do generated+=("mix $((seed * 7919)) $seed"); done
generated+=("mix 3000000 99")

printf '%*s' $((2 << 20)) '' | tr ' ' x >"$work/xs"
xs() { head -c "$1" "$work/xs"; }

# Inputs built here, each a shell command whose output is the input.
built=(
  ": "
  "printf '\r'"
  "printf '\n'"
  "printf '\r\n'"
  "printf 'a'"
  "printf 'a\r'"
  "printf '\r\r\r\n\n\r'"
  "printf 'x\r\ny\nz\rw\n\n'"
)
# Lengths on each side of the 16-byte steps and the 64-byte groups of them,
# with CRs and LFs on either side.
for n in 1 2 14 15 16 17 18 30 31 32 33 47 48 63 64 65 66 79 80 127 128 129; do
  built+=("xs $n; printf '\n'" "xs $n; printf '\r\n'" "xs $n; printf '\r'; xs $n; printf '\n\r\n'")
done
# CRs and LFs on each side of a block's end.
for block in $((256 << 10)) $((1 << 20)); do
  for off in -2 -1 0 1; do
    n=$((block + off))
    built+=("xs $n; printf '\r\ntail\n'" "xs $n; printf '\n\r'" "xs $n; printf '\r'")
  done
done
# Nothing but line feeds, or carriage returns, over several blocks: the
# output twice the input, or empty.
built+=("xs 800000 | tr x '\n'" "xs 800000 | tr x '\r'" "xs 800001 | tr x '\n'; printf '\r'")

check() {
  local what=$1
  perl -0777 -pe 's/\r//g; s/\n/\r\n/g' "$work/in" >"$work/expected"
  for copier in vorka_copier vorka_copier3; do
    rm -f "$work/out"
    if ! timeout 120 "$runner" 1 "$work/in" "$work/run.stdout" "$work/run.stderr" \
      "$build/bench/$copier" "$work/in" "$work/out" >"$work/run.times" ||
      ! cmp -s "$work/expected" "$work/out"; then
      echo "WRONG: $copier on $what"
      failed=1
    fi
  done
  n=$((n + 1))
}

failed=0
n=0
for input in "${generated[@]}"; do
  read -r kind size options <<<"$input"
  # shellcheck disable=SC2086
  "$gen" "$kind" "$size" "$work/in" $options
  check "$input"
done
for input in "${built[@]}"; do
  eval "$input" >"$work/in"
  check "$input"
done
[ $failed = 0 ] && echo "both copiers right on all $n inputs"
exit $failed

#!/usr/bin/env bash
# The language server's latency: from a change to a 20,000-line document to
# its diagnostics, through the pipes an editor uses (bench/lsp_latency.cc).
# Builds Release into build-bench/, runs the measurement and puts its figures
# into bench/RESULTS.md under "Language server", replacing that section.
#
#   bench/lsp.sh [LINES] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORKA_BENCH_BUILD:-$root/build-bench}
log=$(mktemp "${TMPDIR:-/tmp}/vorka-lsp-bench-XXXXXX")
trap 'rm -f "$log"' EXIT
if ! {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKA_TESTS=OFF &&
    cmake --build "$build" -j6 --target vorka vorka_lsp_latency
} >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
figures=$(timeout 600 "$build/bench/vorka_lsp_latency" "$build/vorka" "${1:-20000}" "${2:-200}")
echo "$figures"

results=$root/bench/RESULTS.md
[ -e "$results" ] || printf '# Benchmark results\n' >"$results"
section=$(
  printf '## Language server\n\n'
  printf 'bench/lsp.sh on %s (%s cores), %s:\n\n' "$(uname -m)" "$(nproc)" "$(date -u +%Y-%m-%d)"
  printf '```\n%s\n```\n' "$figures"
)
# The other sections stay as they are.
awk -v section="$section" '
  /^## / { skipping = ($0 == "## Language server") }
  skipping { next }
  { print }
  END { print ""; print section }
' "$results" | cat -s >"$results.new"
mv "$results.new" "$results"

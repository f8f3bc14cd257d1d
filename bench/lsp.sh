#!/usr/bin/env bash
# The language server's latency: from a change to a 20,000-line document to
# its diagnostics, through the pipes an editor uses (bench/lsp_latency.cc).
# Builds Release into build-bench/, runs the measurement and puts its figures
# into bench/RESULTS.md, in its own section between <!-- lsp --> markers.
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
section=$(mktemp "${TMPDIR:-/tmp}/vorka-lsp-section-XXXXXX")
trap 'rm -f "$log" "$section"' EXIT
{
  echo "<!-- lsp -->"
  echo "## Language server"
  echo
  echo "Measured by bench/lsp.sh on $(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores."
  echo
  echo '```'
  echo "$figures"
  echo '```'
  echo "<!-- /lsp -->"
} >"$section"
# The section between its markers is replaced; the others stay as they are.
if [ -f "$results" ] && grep -q '^<!-- lsp -->$' "$results"; then
  awk -v section="$section" '
    /^<!-- lsp -->$/ { while ((getline line < section) > 0) print line; skip = 1; next }
    /^<!-- \/lsp -->$/ { skip = 0; next }
    !skip { print }' "$results" >"$results.new"
else
  { [ -f "$results" ] && { cat "$results"; echo; } || { echo "# Benchmark results"; echo; }
    cat "$section"; } >"$results.new"
fi
mv "$results.new" "$results"

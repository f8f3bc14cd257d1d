#!/usr/bin/env bash
# The playground's figures, written into bench/RESULTS.md (its own section,
# between the playground markers; the rest of the file is left as it is):
# the keystroke benchmark in headless Chromium (a 5,000-line source, each
# key re-expanded and the output pane drawn), and the sizes of the .wasm and
# the JavaScript, gzipped.
#
#   bench/playground.sh
#
# Builds vorka and its generator into build-bench/ (VORKA_BENCH_BUILD), and
# the engine and the page with web/build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORKA_BENCH_BUILD:-$root/build-bench}
results=$root/bench/RESULTS.md
work=$(mktemp -d "${TMPDIR:-/tmp}/vorka-playground-XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKA_TESTS=OFF &&
    cmake --build "$build" -j "${VORKA_JOBS:-4}" --target vorka vorka_gen &&
    VORKA_WASM_BUILD="$build/wasm-build" bash "$root/web/build.sh"
} >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi

cd "$root/web"
VORKA_NATIVE=$build/vorka VORKA_GEN=$build/bench/vorka_gen VORKA_WEB_OUT=$work \
  VORKA_BENCH_RESULTS=$work/keystrokes.json \
  node --test --test-timeout=300000 --test-name-pattern="keystroke benchmark" test/browser.test.mjs \
  >"$work/test.log" 2>&1 || { cat "$work/test.log" >&2; exit 1; }

size() {
  printf '| %s | %d | %d |\n' "$1" "$(wc -c <"$2")" "$(gzip -9 -c "$2" | wc -c)"
}
section=$work/section.md
{
  echo "<!-- playground -->"
  echo "## Playground (web/)"
  echo
  echo "Measured by bench/playground.sh on $(date -u +%Y-%m-%d), $(nproc) cores."
  echo
  node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const ms = (x) => x.toFixed(1) + " ms";
    console.log(`Keystroke benchmark, Chromium ${r.chromium}, headless: a source of ${r.lines} lines ` +
      `(${r.bytes} bytes) in the editor, ${r.keys} keys typed one at a time; for each, the time ` +
      `from the key to the expansion made and to the frame after the output pane is drawn.`);
    console.log();
    console.log("| | median | 90th percentile | most |");
    console.log("|---|---|---|---|");
    console.log(`| key to output shown | ${ms(r.shownMedian)} | ${ms(r.shownP90)} | ${ms(r.shownMost)} |`);
    console.log(`| key to expansion made | ${ms(r.expandedMedian)} | | |`);
  ' "$work/keystrokes.json"
  echo
  echo "| file | bytes | gzipped (-9) |"
  echo "|---|---|---|"
  size "web/dist/vorka-engine.wasm (the engine)" "$root/web/dist/vorka-engine.wasm"
  size "web/dist/app.js (the page, with CodeMirror and the engine's loader)" "$root/web/dist/app.js"
  size "web/api/dist/vorka.js (the embedding module)" "$root/web/api/dist/vorka.js"
  size "web/api/dist/vorka-engine.mjs (its engine loader)" "$root/web/api/dist/vorka-engine.mjs"
  size "web/api/dist/vorka-engine-node.mjs (node: loader and .wasm in one)" "$root/web/api/dist/vorka-engine-node.mjs"
  echo "<!-- /playground -->"
} >"$section"

if [ -f "$results" ] && grep -q '^<!-- playground -->$' "$results"; then
  awk -v section="$section" '
    /^<!-- playground -->$/ { while ((getline line < section) > 0) print line; skip = 1; next }
    /^<!-- \/playground -->$/ { skip = 0; next }
    !skip { print }' "$results" >"$work/results.md"
  cp "$work/results.md" "$results"
else
  { [ -f "$results" ] && { cat "$results"; echo; } || { echo "# Benchmark results"; echo; }
    cat "$section"; } >"$work/results.md"
  cp "$work/results.md" "$results"
fi
cat "$section"

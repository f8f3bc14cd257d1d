#!/usr/bin/env bash
# Builds the playground into web/dist/ (index.html, its JavaScript, the
# .wasm) and the embedding module into web/api/dist/, from a fresh clone:
# the engine with emscripten in build-wasm/ (VORKA_WASM_BUILD to put it
# elsewhere), the page with esbuild from the npm packages of
# package-lock.json.
#
# emscripten's system libraries come built with Debian's package (its
# cache is frozen), so the first build compiles only vorka itself.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
build=${VORKA_WASM_BUILD:-$root/build-wasm}

for tool in emcmake emcc node npm; do
  command -v "$tool" >/dev/null || { echo "web/build.sh: $tool is not installed" >&2; exit 1; }
done
# Debian's emscripten finds its JavaScript optimiser's parser (node-acorn)
# among Debian's node modules.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

if [ ! -d "$build" ] || [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKA_TESTS=OFF
fi
cmake --build "$build" -j "${VORKA_JOBS:-$(nproc)}" --target vorka_wasm vorka_wasm_node

cd "$web"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
npm run --silent check
node scripts/bundle.mjs "$build/wasm"

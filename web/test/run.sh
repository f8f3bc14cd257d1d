#!/usr/bin/env bash
# The playground's tests, as CTest runs them (the test "playground"): builds
# the engine with emscripten and the page (web/build.sh), then runs the
# module's tests under node and the page's in headless Chromium.
#
#   web/test/run.sh VORKA GEN OUT
#
# VORKA is the native program, GEN the benchmark's generator (vorka_gen),
# OUT a directory for the WebAssembly build, the screenshots and the
# browser's profile. Without emscripten, node, npm or chromium the test is
# skipped (status 77), and fails under CI=true.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 VORKA GEN OUT" >&2
  exit 2
fi
web=$(cd "$(dirname "$0")/.." && pwd)
VORKA_NATIVE=$(realpath "$1")
VORKA_GEN=$(realpath "$2")
export VORKA_NATIVE VORKA_GEN
out=$3
mkdir -p "$out"
out=$(cd "$out" && pwd)

missing=()
for tool in emcmake emcc node npm chromium; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "playground: not installed: ${missing[*]}" >&2
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 77
fi

VORKA_WASM_BUILD="$out/build-wasm" VORKA_JOBS=${VORKA_JOBS:-2} bash "$web/build.sh"

cd "$web"
export VORKA_WEB_OUT="$out"
node --test --test-timeout=300000 test/module.test.mjs
node --test --test-timeout=300000 test/browser.test.mjs

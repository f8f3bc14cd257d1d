#!/bin/sh
# The extension's tests from CTest: npm ci when node_modules/ is missing, then
# npm test with the vorka of the build.
# Usage: ctest.sh VORKA NPM   (NPM empty: npm was not found; exit 77: skipped)
set -eu
vorka=$1
npm=${2:-}
if [ -z "$npm" ]; then
  [ -z "${CI:-}" ] || { echo "FAILED: node and npm not found (CI is set)"; exit 1; }
  echo "SKIPPED: node and npm not found"
  exit 77
fi
cd "$(dirname "$0")/.."
# No file written over 64 MiB, no node with more than 1 GiB of heap (an
# address-space limit would stop the WebAssembly of the grammar's tests).
ulimit -f 131072
export NODE_OPTIONS=--max-old-space-size=1024
# The packages of package-lock.json, from the npm registry only, when they
# are missing or the lock file has changed since they were installed.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  timeout 600 "$npm" ci --no-audit --no-fund
fi
VORKA=$vorka exec timeout 300 "$npm" test

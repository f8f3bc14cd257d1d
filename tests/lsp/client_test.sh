#!/usr/bin/env bash
# Runs client_test.js: vorka --lsp through vscode-jsonrpc under node. The
# library comes from the npm registry by `npm ci` from the committed
# package-lock.json, into WORK (kept between runs; installed again when the
# lock changes).
# Usage: client_test.sh VORKA WORK   (exit 77: skipped; with CI set, a
# missing node or npm fails instead)
set -uo pipefail
vorka=$(realpath "$1")
work=$2
here=$(cd "$(dirname "$0")" && pwd)
unavailable() {
  [ -z "${CI:-}" ] || { echo "FAILED: $1, which CI must have"; exit 1; }
  echo "SKIPPED: $1"
  exit 77
}
command -v node >/dev/null || unavailable "no node"
command -v npm >/dev/null || unavailable "no npm"
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" ||
  [ ! -e "$work/node_modules/vscode-jsonrpc/package.json" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && timeout 300 npm ci --prefer-offline --no-audit --no-fund) ||
    unavailable "npm ci could not install vscode-jsonrpc"
fi
# A sanitizer's runtime, or an emulator (vorka is then a script that starts
# it), reserves more address space than the limit the server gets.
if grep -qa AddressSanitizer "$vorka" || [ "$(head -c 2 "$vorka")" = "#!" ]; then
  export VORKA_SANITIZED=1
fi
cd "$work" && VORKA=$vorka NODE_PATH=$work/node_modules exec timeout 300 node --test "$here/client_test.js"

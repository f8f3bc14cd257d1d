#!/usr/bin/env bash
# Installs vorka into a scratch prefix, builds examples/nasm-project against it
# with find_package, runs the program and checks what it writes.
# Usage: nasm_project_test.sh BUILD_DIR PROJECT_DIR  (exit 77: skipped)
set -euo pipefail
build=$1 project=$2
for tool in nasm ld; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool"; [ -z "${CI:-}" ] || exit 1; exit 77; }
done
[ "$(uname -s -m)" = "Linux x86_64" ] || { echo "SKIPPED: not 64-bit Linux"; [ -z "${CI:-}" ] || exit 1; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$project" -B "$work/bin" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "configure failed"; }
cmake --build "$work/bin" >"$work/log" 2>&1 || { cat "$work/log"; fail "build failed"; }
grep -q '^;        \.SWITCH r12' "$work/bin/countdown.ASM" || fail "countdown.ASM is no expansion"
status=0
"$work/bin/countdown" >"$work/out" || status=$?
[ "$status" = 0 ] || fail "countdown exited $status"
diff -u - "$work/out" <<'OUT' || fail "countdown wrote the wrong text"
5 odd and more
4 even and more
3 odd three
2 even two
1 odd one
liftoff
OUT
echo "nasm project: built and ran"

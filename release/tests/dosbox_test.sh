#!/usr/bin/env bash
# The demo on the machine it is written for: expands examples/demo.A with the
# built vorka, assembles it with NASM into a .COM program (no message
# allowed), runs it in DOSBox with no display and no sound, and compares
# what it printed with demo.expected byte for byte (DOS ends lines in CR LF).
# Usage: dosbox_test.sh VORKA DEMO.A EXPECTED  (exit 77: skipped; under CI a
# missing tool is a failure)
set -euo pipefail
vorka=$(realpath "$1") demo=$(realpath "$2") expected=$(realpath "$3")
skip() {
  echo "SKIPPED: $*"
  [ -z "${CI:-}" ] || exit 1
  exit 77
}
fail() { echo "FAIL: $*"; exit 1; }
command -v nasm >/dev/null || skip "no nasm"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every child is bounded: 60 s at most, 16 MB of file output, 1 GiB of
# address space (DOSBox maps its emulated memory and SDL's libraries). A
# sanitizer build's vorka (VORKA_SANITIZED set) reserves terabytes of address
# space for its shadow memory, so it goes without that one limit.
bounded() { (ulimit -f 16384 -v 1048576 && timeout 60 "$@"); }
bounded_vorka() {
  if [ -n "${VORKA_SANITIZED:-}" ]; then (ulimit -f 16384 && timeout 60 "$@"); else bounded "$@"; fi
}

mkdir "$work/c"
cp "$demo" "$work/demo.A"
status=0
(cd "$work" && bounded_vorka "$vorka" demo >"$work/vorka.out" 2>"$work/vorka.err") || status=$?
[ "$status" -eq 0 ] || { cat -A "$work/vorka.out" "$work/vorka.err"; fail "vorka demo exited $status"; }

# nasm deletes its output when assembly fails, so it writes into the scratch
# directory; any warning fails the test as an error would.
status=0
bounded nasm -w+all -f bin -o "$work/c/DEMO.COM" "$work/demo.ASM" >"$work/nasm.log" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/nasm.log" ] ||
  { cat "$work/nasm.log"; fail "nasm did not assemble demo.ASM cleanly (status $status)"; }
size=$(wc -c <"$work/c/DEMO.COM")
# A .COM program is loaded at offset 100h of one 64 KiB segment.
[ "$size" -gt 0 ] && [ "$size" -lt 65280 ] || fail "DEMO.COM is $size bytes"
echo "demo.ASM assembled: DEMO.COM, $size bytes"

command -v dosbox >/dev/null || skip "no dosbox (the demo was expanded and assembled)"
# DOSBox starts, runs the program with its output redirected into the mounted
# directory and leaves. HOME points into the scratch directory, so that no
# DOSBox settings are written anywhere else.
cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$work/c"
c:
DEMO.COM > OUT.TXT
exit
CONF
status=0
(cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy DISPLAY='' \
  bounded dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$work/dosbox.log"; fail "dosbox exited $status"; }
[ -f "$work/c/OUT.TXT" ] || { cat "$work/dosbox.log"; fail "DEMO.COM wrote no OUT.TXT"; }
if ! cmp -s "$expected" "$work/c/OUT.TXT"; then
  echo "expected:" && od -c "$expected"
  echo "DEMO.COM printed:" && od -c "$work/c/OUT.TXT"
  fail "DEMO.COM printed something else"
fi
echo "DEMO.COM in DOSBox printed:"
tr -d '\r' <"$work/c/OUT.TXT"

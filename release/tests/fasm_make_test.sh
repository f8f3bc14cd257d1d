#!/usr/bin/env bash
# Runs the manual page's makefile for fasm as a user would: a source with a
# fault fasm finds, one with a problem vorka finds, and one without either.
# make must fail on the first two with each message naming NAME.A and the
# faulty line, and leave no output of a failed step; the third must build.
# The manual's own fasm transcript (its source, fasm's messages through
# --map-messages) is checked against the real fasm too.
# Usage: fasm_make_test.sh VORKA MANPAGE   (exit 77: skipped)
set -uo pipefail
vorka=$(realpath "$1") manpage=$2
for tool in fasm make bash; do
  command -v $tool >/dev/null || { echo "SKIPPED: no $tool"; [ -z "${CI:-}" ] || exit 1; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# Every child: files up to 16 MiB, 2 GiB of address space (not for a
# sanitizer build of vorka, which reserves far more up front); each run of
# make is given 60 s.
ulimit -f 16384
grep -qa AddressSanitizer "$vorka" || ulimit -S -v 2097152

# The make recipes call `vorka`: this one, first on PATH.
mkdir "$work/bin"
ln -s "$vorka" "$work/bin/vorka"
export PATH=$work/bin:$PATH

# The manual's EXAMPLES: the .EX blocks, roff escapes undone, one file each.
awk -v dir="$work" '
  /^\.SH / { section = $2; next }
  function unroff(s) { gsub(/\\&/, "", s); gsub(/\\-/, "-", s); gsub(/\\e/, "\\", s); return s }
  section == "EXAMPLES" && /^\.EX/ { n++; file = sprintf("%s/example%02d", dir, n); printf "" > file; next }
  section == "EXAMPLES" && /^\.EE/ { close(file); file = ""; next }
  section == "EXAMPLES" && file { print unroff($0) > file }
' "$manpage"
makefile=$(grep -l -x '%.COM: %.ASM' "$work"/example* | head -1)
before=$(grep -l -x '$ fasm prog.ASM prog.COM' "$work"/example* | head -1)
after=$(grep -l -F '| vorka --map-messages prog' "$work"/example* | head -1)
failed=0
fail() { echo "FAIL: $*"; failed=1; case_ok=0; }
[ -n "$makefile" ] || fail "the manual has no makefile for fasm in EXAMPLES"
[ -n "$before" ] && [ -n "$after" ] || fail "the manual has no fasm transcript in EXAMPLES"
[ $failed = 0 ] || exit 1

# --- The transcript: the source between "$ cat prog.A" and the next "$ ",
# fasm's messages as shown before and after --map-messages. The banner
# names fasm's version, which is not this machine's business.
dir=$work/transcript
mkdir "$dir"
awk '/^\$ cat prog\.A$/ { on = 1; next } /^\$ / { on = 0 } on' "$before" >"$dir/prog.A"
(cd "$dir" && timeout 60 vorka -q prog) || fail "vorka on the manual's prog.A failed"
banner() { sed '/^flat assembler  version/d'; }
(cd "$dir" && timeout 60 fasm prog.ASM prog.COM >messages 2>&1)
awk '/^\$ fasm prog\.ASM prog\.COM$/ { on = 1; next } /^\$ / { on = 0 } on' "$before" | banner >"$dir/want-before"
banner <"$dir/messages" | diff -u "$dir/want-before" - >"$dir/diff" ||
  { fail "fasm's messages are not the manual's:"; cat "$dir/diff"; }
(cd "$dir" && timeout 60 vorka --map-messages prog <messages >mapped 2>errors) ||
  fail "--map-messages on the manual's transcript exited $?: $(cat "$dir/errors")"
awk '/\| vorka --map-messages prog$/ { on = 1; next } /^\$ / { on = 0 } on' "$after" | banner >"$dir/want-after"
banner <"$dir/mapped" | diff -u "$dir/want-after" - >"$dir/diff" ||
  { fail "the mapped messages are not the manual's:"; cat "$dir/diff"; }

# --- The makefile, on three programs.
# name | what make must do | a line its output must hold | files left
cases=(
  "fasm-fault  | fail | prog.A [3]:               | prog.A prog.ASM"
  "vorka-fault | fail | prog.A:3: error: .ELSE w/o .IF | prog.A"
  "clean       | pass | 2 passes, 18 bytes.       | prog.A prog.ASM prog.COM"
)
source_for() {
  case $1 in
    fasm-fault) printf '        org 100h\n        mov ax, 45\n        .IF <cmpx ax, 45>,E\n        nop\n        .ENDIF\n        int 20h\n' ;;
    vorka-fault) printf '        org 100h\n        mov ax, 45\n        .ELSE\n        int 20h\n' ;;
    clean) printf '        org 100h\n        mov ax, 45\n        .IF <cmp ax, 45>,E\n        nop\n        .ENDIF\n        int 20h\n        db "sum 45$"\n' ;;
  esac
}
for entry in "${cases[@]}"; do
  IFS='|' read -r name outcome line files <<<"$entry"
  name=$(echo $name) outcome=$(echo $outcome) files=$(echo $files) case_ok=1
  line=$(sed 's/^ *//; s/ *$//' <<<"$line")
  dir=$work/$name
  mkdir "$dir"
  cp "$makefile" "$dir/Makefile"
  source_for "$name" >"$dir/prog.A"
  (cd "$dir" && timeout 60 make prog.COM >make.log 2>&1)
  status=$?
  [ $status -ne 124 ] || { fail "$name: make timed out"; continue; }
  case $outcome in
    fail) [ $status -ne 0 ] || fail "$name: make succeeded" ;;
    pass) [ $status -eq 0 ] || fail "$name: make exited $status" ;;
  esac
  grep -q -x -F "$line" "$dir/make.log" || fail "$name: no line '$line' in what make printed"
  grep -q 'prog\.ASM \[' "$dir/make.log" && fail "$name: a location in prog.ASM is left"
  left=$(cd "$dir" && ls prog.* | tr '\n' ' ' | sed 's/ $//')
  [ "$left" = "$files" ] || fail "$name: files left are '$left', not '$files'"
  if [ $case_ok = 0 ]; then sed 's/^/    /' "$dir/make.log"; else echo "ok   $name"; fi
done
[ $failed = 0 ] && echo "fasm makefile: all cases right"
exit $failed

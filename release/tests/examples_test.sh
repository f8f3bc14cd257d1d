#!/usr/bin/env bash
# Runs vorka on every example of the README (its before-and-after example)
# and of the manual page (its pitfalls and its worked example) and compares
# what vorka writes with what the text claims, byte for byte but for the CRs.
# Usage: examples_test.sh VORKA README MANPAGE
set -euo pipefail
vorka=$(realpath "$1") readme=$2 manpage=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# README: blocks fenced as ```asm come in pairs, source first.
awk -v dir="$work" -v tag=readme '
  open && /^```/ { open = 0; close(file); next }
  /^```asm$/ {
    open = 1; n++
    file = sprintf("%s/%s%02d.%s", dir, tag, int((n + 1) / 2), n % 2 ? "A" : "want")
    printf "" > file; next
  }
  open { print > file }
' "$readme"

# Manual page: the same pairs as .EX/.EE blocks in PITFALLS; in EXAMPLES the
# text between "$ cat sum.A" and "$ vorka" is the source, after "$ cat sum.ASM"
# the output. Roff escapes are undone.
awk -v dir="$work" -v tag=man '
  /^\.SH / { section = $2; next }
  function unroff(s) { gsub(/\\&/, "", s); gsub(/\\-/, "-", s); gsub(/\\e/, "\\", s); return s }
  section == "PITFALLS" && /^\.EX/ {
    n++; open = 1
    file = sprintf("%s/%s%02d.%s", dir, tag, int((n + 1) / 2), n % 2 ? "A" : "want")
    printf "" > file; next
  }
  section == "PITFALLS" && /^\.EE/ { open = 0; close(file); file = ""; next }
  section == "PITFALLS" && open { print unroff($0) > file; next }
  section == "EXAMPLES" && /^\$ cat sum\.A$/ { file = dir "/man-example.A"; printf "" > file; next }
  section == "EXAMPLES" && /^\$ vorka sum$/ { close(file); file = ""; next }
  section == "EXAMPLES" && /^\$ cat sum\.ASM$/ { file = dir "/man-example.want"; printf "" > file; next }
  section == "EXAMPLES" && /^\.EE/ { if (file) close(file); file = ""; next }
  section == "EXAMPLES" && file != "" { print unroff($0) > file }
' "$manpage"

checked=0 failed=0
for source in "$work"/*.A; do
  base=${source%.A}
  name=$(basename "$base")
  if [ ! -f "$base.want" ]; then
    echo "FAIL $name: a source block without an output block"
    failed=$((failed + 1))
    continue
  fi
  (cd "$work" && "$vorka" "$name" >/dev/null 2>&1) || true
  if diff -u "$base.want" <(tr -d '\r' <"$base.ASM") >"$base.diff"; then
    checked=$((checked + 1))
  else
    echo "FAIL $name:"
    cat "$source"
    cat "$base.diff"
    failed=$((failed + 1))
  fi
done
readme_count=$(ls "$work"/readme*.A 2>/dev/null | wc -l)
man_count=$(ls "$work"/man*.A 2>/dev/null | wc -l)
echo "examples: $readme_count from the README, $man_count from the manual page"
# An emptied section, or a renamed one, must not pass unnoticed.
if [ "$readme_count" -lt 1 ] || [ "$man_count" -lt 2 ]; then
  echo "FAIL: examples not found"
  exit 1
fi
[ "$failed" -eq 0 ]

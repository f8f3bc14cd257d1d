#!/usr/bin/env bash
# Renders the manual page with groff's warnings on and with man, and checks
# that nothing is complained about and that the page covers what it must.
# Usage: man_test.sh MANPAGE
set -euo pipefail
page=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.err" || fail "groff failed"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err"; fail "groff warned"; }
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/man.err" || fail "man failed"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man warned"; }
else
  groff -man -Tutf8 "$page" | sed 's/.\x08//g' >"$work/page.txt"
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS DIRECTIVES "WHAT EACH DIRECTIVE WRITES" \
  PITFALLS DIAGNOSTICS "EXIT STATUS" FILES EXAMPLES AUTHORS COPYRIGHT "SEE ALSO"; do
  grep -qx "$section" "$work/page.txt" || fail "no section $section"
done
for word in .IF .ELSEIF .ELSE .ENDIF .WHILE .REPEAT .LOOP .WEND .UNTIL .LEND .BREAK .CNTNU \
  .SWITCH .CASE .DEFAULT .SWEND --help --version "Can't open" "Can't read" "Can't write" \
  "w/o .IF" "w/ no .LOOP open" "w/o opening .SWITCH" vorka_expand; do
  grep -qF -- "$word" "$work/page.txt" || fail "the page never mentions $word"
done
# The page is dated, and names the copyright holders and the licence as
# LICENSE does.
grep -Eq '^\.TH VORKA 1 "?[0-9]{4}-[01][0-9]-[0-3][0-9]"? ' "$page" || fail "the page has no date"
grep -q 'Copyright .* 2026 The vorka developers' "$work/page.txt" || fail "no copyright line"
grep -q 'License MIT' "$work/page.txt" || fail "no licence named"
# No line of the rendered page is wider than the terminal it was laid out for.
awk 'length($0) > 80 { print "too wide: " $0; bad = 1 } END { exit bad }' "$work/page.txt" ||
  fail "lines wider than 80 columns"
echo "man: renders without warnings"

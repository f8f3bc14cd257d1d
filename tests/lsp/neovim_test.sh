#!/usr/bin/env bash
# neovim's built-in LSP client against vorka --lsp, headless: it opens a
# source, must receive its diagnostics (a misnesting and a warning) and a
# hover with the directive's expansion, and the diagnostics again after an
# edit sent as an incremental change. The transcript is printed for the log.
# Usage: neovim_test.sh VORKA   (exit 77: skipped; with CI set, a missing
# nvim fails instead)
set -uo pipefail
vorka=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null || {
  [ -z "${CI:-}" ] || { echo "FAILED: no nvim, which CI must have"; exit 1; }
  echo "SKIPPED: no nvim"
  exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Every child: files up to 16 MiB, and 4 GiB of address space (but for a
# sanitizer build of vorka, or one started through an emulator by a script,
# which reserve far more).
ulimit -f 16384
grep -qa AddressSanitizer "$vorka" || [ "$(head -c 2 "$vorka")" = "#!" ] || ulimit -S -v 4194304
printf '%s\n' \
  '; a structure closed by the wrong closer' \
  '	.IF <cmp ax,1>,E' \
  '	mov ax,2' \
  '	.WEND' \
  '	.ENDIF' \
  '	.WHILE <cmp cx,0>,NE' \
  '	.IF ax == 1' \
  '	.ENDIF' \
  '	.WEND' >prog.A
# Neovim's own files (shada, logs, state) stay in the scratch directory.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
VORKA=$vorka SOURCE=$work/prog.A TRANSCRIPT=$work/transcript \
  timeout 60 nvim --headless --clean -n -c "luafile $here/neovim_test.lua" >"$work/nvim.out" 2>&1
status=$?
echo "--- neovim session (status $status)"
cat "$work/transcript" 2>&1
[ $status -eq 0 ] || { cat "$work/nvim.out"; exit 1; }
fail=0
expect() {
  grep -qF -- "$1" "$work/transcript" || { echo "missing from the transcript: $1"; fail=1; }
}
expect '  4:2-7 ERROR .WEND w/ no .LOOP open: the .IF at line 2 is still open'
expect '  7:'
expect 'WARN'
expect ';	.WHILE <cmp cx,0>,NE'
expect '	je	_e'
expect 'the server stopped'
after=$(sed -n '/^after line 4/,$p' "$work/transcript")
grep -q ERROR <<<"$after" && { echo "the error stayed after the edit"; fail=1; }
exit $fail

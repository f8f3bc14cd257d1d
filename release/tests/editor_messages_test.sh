#!/usr/bin/env bash
# Checks `vorka --messages=gnu NAME`: every problem must reach an editor's
# error list as NAME.A, its line and its message. vim reads vorka's output
# (both streams, as :make would) with its default 'errorformat', so a stray
# CR (vim keeps it in the text), a progress count before a message (vim takes
# it into the file name) or a message split over lines all show. Where Emacs
# is installed, its compilation mode runs vorka as M-x compile would and must
# find the same errors.
# Usage: editor_messages_test.sh VORKA   (exit 77: skipped)
set -uo pipefail
vorka=$(realpath "$1")
# vim-tiny has no expressions, which the error list is read with.
command -v vim >/dev/null && timeout 10 vim --version | grep -q '+eval' ||
  { echo "SKIPPED: no vim with +eval"; [ -z "${CI:-}" ] || exit 1; exit 77; }
have_emacs=1
command -v emacs >/dev/null || { have_emacs=0; echo "note: no emacs, its compilation mode is not checked"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# Every child: 60 s, files up to 16 MiB, 2 GiB of address space (not for a
# sanitizer build of vorka, which reserves far more up front).
ulimit -f 16384
ulimit -S -v 2097152
# A sanitizer's runtime reserves far more address space than the limit:
# vorka, and Emacs, which starts it, run without it then.
if grep -qa AddressSanitizer "$vorka"; then
  run_vorka() { (ulimit -S -v unlimited && exec timeout 60 "$vorka" "$@"); }
  run_emacs() { (ulimit -S -v unlimited && exec timeout 60 emacs "$@"); }
else
  run_vorka() { timeout 60 "$vorka" "$@"; }
  run_emacs() { timeout 60 emacs "$@"; }
fi

# --- Sources. Each problem line ends in "; want: MESSAGE", the message it
# must bring; the comment is part of the directive's operand and changes
# nothing in what vorka reports.
misplaced() {
  cat <<'EOF'
; directives out of place
        .ENDIF                          ; want: .ENDIF w/o .IF
        mov     ax,1
        .ELSE                           ; want: .ELSE w/o .IF
        .BREAK                          ; want: .BREAK not within a .SWITCH/.LOOP structure
        .CNTNU                          ; want: .CNTNU w/ no .LOOP open
        .WEND                           ; want: .WEND w/ no .LOOP open
        .CASE   1                       ; want: .CASE w/o .SWITCH
        .DEFAULT                        ; want: .DEFAULT w/o .SWITCH
        .SWEND                          ; want: .SWEND w/o opening .SWITCH
        .ELSEIF <cmp ax,bx>,E           ; want: .ELSEIF w/o .IF
        .IF     <cmp ax,bx>,E
        .UNTIL                          ; want: .UNTIL w/ no .LOOP open: the .IF at line 12 is still open
        .ENDIF
        nop
EOF
}

# Past 20 lines vorka counts lines on the error stream: the counts must not
# land in a message line.
long_source() {
  echo "; problems after the line counts start"
  for i in $(seq 2 24); do echo "        inc     ax"; done
  echo "        .ENDIF                          ; want: .ENDIF w/o .IF"
  for i in $(seq 26 61); do echo "        dec     ax"; done
  echo "        .CASE   3                       ; want: .CASE w/o .SWITCH"
  echo "        nop"
}

# A structure open at the end: one error for it, where exactly is not fixed
# here (between its opening line and the last line), with some text.
left_open() {
  cat <<'EOF'
; a loop never closed
        .WHILE  dec cx,NZ               ; open
        inc     ax
        .ENDIF                          ; want: .ENDIF w/o .IF: the .WHILE at line 2 is still open
        nop
EOF
}

# name               | line ends | name given to vorka | source
cases=(
  "misplaced         | lf        | m                   | misplaced"
  "misplaced-crlf    | crlf      | m                   | misplaced"
  "name-with-blanks  | lf        | src dir/two words   | misplaced"
  "line-counts       | lf        | long                | long_source"
  "left-open         | lf        | open                | left_open"
)

# vim's error list as "VALID|FILE|LINE|TEXT" lines, with its default
# 'errorformat'.
vim_list() { # DIR ERRORFILE OUT
  (cd "$1" && timeout 60 vim -Nu NONE -i NONE -es \
    -c "cgetfile $2" \
    -c "call writefile(map(getqflist(), {i, e -> printf('%d|%s|%d|%s', e.valid, bufname(e.bufnr), e.lnum, e.text)}), '$3')" \
    -c 'qa!' </dev/null >vim.log 2>&1)
}

cat >"$work/compile.el" <<'EOF'
;; Runs vorka as M-x compile does and prints each error compilation mode
;; finds as "FILE|LINE|TYPE|TEXT".
(require 'compile)
(let* ((command (mapconcat #'shell-quote-argument
                           (list (getenv "VORKA") "--messages=gnu" (getenv "NAME")) " "))
       (buffer (compile command)))
  (with-current-buffer buffer
    (let ((deadline (+ (float-time) 30)))
      (while (and (get-buffer-process buffer) (< (float-time) deadline))
        (accept-process-output nil 0.1)))
    (goto-char (point-min))
    (condition-case nil
        (while t
          (compilation-next-error 1)
          (let* ((msg (get-text-property (point) 'compilation-message))
                 (loc (compilation--message->loc msg)))
            (princ (format "%s|%d|%d|%s\n"
                           (caar (compilation--loc->file-struct loc))
                           (compilation--loc->line loc)
                           (compilation--message->type msg)
                           (buffer-substring-no-properties (line-beginning-position)
                                                           (line-end-position))))))
      (error nil))))
EOF

# shellcheck source=release/tests/cases.sh
. "$(dirname "$0")/cases.sh"

check_case() { # NAME ENDS VORKA_NAME FUNCTION
  local dir=$work/$1 name=$3 fn=$4
  local src=$name.A sub=${name%/*}
  [ "$sub" = "$name" ] && sub=.
  mkdir -p "$dir/$sub"
  "$fn" >"$dir/$src.lf"
  if [ "$2" = crlf ]; then sed 's/$/\r/' "$dir/$src.lf" >"$dir/$src"; else cp "$dir/$src.lf" "$dir/$src"; fi
  # What must be listed: FILE|LINE|TEXT for each "want:" line.
  awk -v file="$src" 'match($0, /; want: /) { print file "|" NR "| error: " substr($0, RSTART + 8) }' \
    "$dir/$src.lf" >"$dir/want"
  local open_line last_line
  open_line=$(grep -n '; open$' "$dir/$src.lf" | cut -d: -f1)
  last_line=$(wc -l <"$dir/$src.lf")
  rm "$dir/$src.lf"

  (cd "$dir" && run_vorka --messages=gnu "$name" >messages 2>&1)
  local status=$?
  [ $status -ne 124 ] || { fail "vorka timed out"; return; }
  if grep -q "Can't open" "$dir/messages" && [ ! -f "$dir/$name.ASM" ]; then
    fail "vorka --messages=gnu $name exited $status: $(tr '\r' '\n' <"$dir/messages" | head -3)"
    return
  fi

  # vim: the valid entries are exactly the problems, in order.
  vim_list "$dir" messages qf.out ||
    { fail "vim failed: $(head -3 "$dir/vim.log")"; return; }
  awk -F'|' '$1 == 1 { print $2 "|" $3 "|" substr($0, length($1 $2 $3) + 4) }' "$dir/qf.out" >"$dir/got"
  if [ -n "$open_line" ]; then
    # The open structure's entry: somewhere from its opening line to the end.
    local extra
    extra=$(grep -v -x -F -f "$dir/want" "$dir/got")
    if [ "$(printf '%s' "$extra" | grep -c .)" != 1 ]; then
      fail "vim: no single entry for the structure left open (besides the wanted ones: ${extra:-none})"
    else
      IFS='|' read -r efile eline etext <<<"$extra"
      { [ "$efile" = "$src" ] && [ "$eline" -ge "$open_line" ] && [ "$eline" -le "$last_line" ] &&
        [[ $etext =~ ^\ error:\ [^\ ] ]]; } ||
        fail "vim: the entry for the structure left open is '$extra'"
      grep -v -x -F "$extra" "$dir/got" >"$dir/got.rest"
      mv "$dir/got.rest" "$dir/got"
    fi
  fi
  if ! diff -u "$dir/want" "$dir/got" >"$dir/diff"; then
    fail "vim's error list is not the problems (- wanted, + listed; vorka wrote:"
    cat -A "$dir/messages" | head -8 | sed 's/^/    /'
    echo "  )"
    tail -n +3 "$dir/diff" | sed 's/\r/^M/g; s/^/    /'
  fi

  # Emacs: the same errors, each one of compilation mode's errors (type 2).
  [ $have_emacs = 1 ] || return
  (cd "$dir" && VORKA=$vorka NAME=$name run_emacs --batch -Q -l "$work/compile.el" >emacs.out 2>emacs.log) ||
    { fail "emacs failed: $(head -3 "$dir/emacs.log")"; return; }
  awk -F'|' '{ print $1 "|" $2 "|" $3 }' "$dir/emacs.out" >"$dir/emacs.got"
  local want_emacs
  # In the order vorka said them: structures left open come last.
  want_emacs=$({ cut -d'|' -f1,2 "$dir/want"; [ -z "$open_line" ] || echo "$efile|$eline"; } |
    sed 's/$/|2/')
  if [ "$want_emacs" != "$(cat "$dir/emacs.got")" ]; then
    fail "Emacs's compilation errors (FILE|LINE|TYPE) are not the problems:"
    diff <(printf '%s\n' "$want_emacs") "$dir/emacs.got" | sed 's/^/    /'
  fi
}

run_cases "editor messages"

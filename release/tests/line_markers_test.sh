#!/usr/bin/env bash
# Checks `vorka --line-markers NAME`: the %line lines it writes into NAME.ASM
# must make NASM and YASM report every problem, and their DWARF line tables
# map every instruction, at the line of NAME.A it came from (a generated
# instruction at its directive's line); without the option the output must be
# what it always was.
#
# Each case is a small source in which MISSING stands for an operand and AGAIN
# for a label. The test writes it three ways:
#   - missing: MISSING on line L becomes the undefined symbol missing_L; both
#     assemblers must report exactly these symbols, each at NAME.A:L;
#   - labels (for a case with AGAIN): AGAIN becomes one label defined on
#     several lines; both must name exactly those lines;
#   - clean: MISSING becomes 7 and AGAIN on line L the label again_L; it is
#     assembled with debug lines and linked, and each instruction's line is
#     compared with the line of NAME.A it comes from. Which line that is
#     follows from the plain output (vorka without the option), whose lines are
#     matched to the source's: an ordinary line comes out as it is, a label
#     moved to a line of its own and the rest of its line both belong to it,
#     and a directive's comment and everything after it up to the next source
#     line's text belong to the directive. The plain output assembled with
#     debug lines tells which of its lines each instruction is on.
# Usage: line_markers_test.sh VORKA   (exit 77: skipped)
set -uo pipefail
vorka=$(realpath "$1")
for tool in nasm yasm objdump objcopy ld; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool"; [ -z "${CI:-}" ] || exit 1; exit 77; }
done
[ "$(uname -s -m)" = "Linux x86_64" ] || { echo "SKIPPED: not 64-bit Linux"; [ -z "${CI:-}" ] || exit 1; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# Every child: 60 s, files up to 64 MiB, 2 GiB of address space (not for a
# sanitizer build of vorka, which reserves far more up front).
ulimit -f 65536
ulimit -S -v 2097152
bounded() { timeout 60 "$@"; }
if grep -qa AddressSanitizer "$vorka"; then
  run_vorka() { (ulimit -S -v unlimited && exec timeout 60 "$vorka" "$@"); }
else
  run_vorka() { timeout 60 "$vorka" "$@"; }
fi

# --- The cases. Every case starts with the same five lines, so its own text
# starts at line 6.
header() {
  cat <<EOF
; line markers: $1
bits 64
section .text
global _start
_start:
EOF
}

case_branches() {
  cat <<'EOF'
        mov     ax,MISSING
        .IF     <cmp ax,MISSING>,E
        mov     bx,MISSING
        .ELSEIF <cmp ax,bx>,NZ
        mov     cx,MISSING
        .ELSEIF push MISSING,A
        .ELSE
        mov     dx,MISSING
        .ENDIF
        .IF     <cmp ax,bx>,B
        .ENDIF
        mov     ax,MISSING
EOF
}

case_nested() {
  cat <<'EOF'
        .WHILE  <cmp cx,MISSING>,NE
        .REPEAT
        .IF     <cmp ax,MISSING>,E
        .BREAK
        .ENDIF
        .CNTNU  <cmp bx,MISSING>,C
        inc     ax
        .UNTIL  <cmp ax,MISSING>,AE
        .SWITCH al
        .CASE   MISSING
        mov     dx,MISSING
        .BREAK
        .CASE   3
        .LOOP   dec cx,NZ
        .IF     <cmp dx,MISSING>,E
        .BREAK  <cmp bx,MISSING>,E
        .ENDIF
        add     dx,MISSING
        .LEND
        .DEFAULT
        mov     dx,MISSING
        .SWEND
        .WEND
        mov     ax,MISSING
EOF
}

# NASM reports a label defined again only at another address: code stands
# between any two AGAINs.
case_labels() {
  cat <<'EOF'
AGAIN:  .IF     <cmp ax,MISSING>,E
AGAIN:  mov     ax,MISSING
        .ENDIF
AGAIN:	.WHILE  dec cx,NZ
AGAIN:  inc     bx
AGAIN:  .BREAK  <cmp bx,MISSING>,E
        .WEND
AGAIN:
        mov     cx,MISSING
AGAIN:  .SWITCH al
        .CASE   1
        inc     ax
AGAIN:  .CASE   MISSING
        .DEFAULT
AGAIN:  .SWEND
        mov     dx,MISSING
EOF
}

# A ^Z at the start of a line ends the source: what follows must not reach
# the assembler.
case_end_mark() {
  cat <<'EOF'
        mov     ax,MISSING
        .REPEAT
        .IF     <cmp ax,MISSING>,E
        mov     bx,MISSING
        .ENDIF
        .UNTIL  <cmp ax,MISSING>,E
EOF
  printf '\032movx after the end mark\n        movx    ax,1\n        jmp     nowhere\n        .IF     <cmp ax,1>,E\n'
}

# A 100 KB data line, and a directive with a 100 KB comment.
case_long_lines() {
  printf 'section .data\n        db      '
  awk 'BEGIN { for (i = 0; i < 33000; i++) printf "%d,", i % 97; print "0" }'
  printf 'section .text\n        mov     ax,MISSING\n'
  printf '        .IF     <cmp ax,MISSING>,E ;'
  awk 'BEGIN { for (i = 0; i < 10000; i++) printf "long text "; print "" }'
  printf '        mov     bx,MISSING\n        .ENDIF\n        mov     cx,MISSING\n'
}

# Blocks of the assembler's own preprocessor around directives: a branch it
# skips, a macro body and a repeated block. Problems inside a macro body are
# reported at the macro's call; the lines around the blocks must keep their
# numbers.
case_preprocessor_blocks() {
  cat <<'EOF'
%if 0
        .IF     <cmp ax,bx>,E
        .ELSE
        .ENDIF
%endif
        mov     ax,MISSING
%macro  clamp 0
        .IF     <cmp ax,bx>,A
        mov     ax,bx
        .ENDIF
%endmacro
        mov     bx,MISSING
        clamp
        mov     cx,MISSING
%rep 1
        .IF     <cmp ax,bx>,E
        inc     ax
        .ENDIF
%endrep
        mov     dx,MISSING
%if 1
        .IF     <cmp ax,MISSING>,E
        .ENDIF
%else
        .IF     <cmp ax,bx>,E
        .ENDIF
%endif
        mov     si,MISSING
EOF
}

# name               | line ends | name given to vorka | source
cases=(
  "branches            | lf        | x                   | case_branches"
  "branches-crlf       | crlf      | x                   | case_branches"
  "nested              | lf        | x                   | case_nested"
  "nested-crlf         | crlf      | x                   | case_nested"
  "labels              | lf        | x                   | case_labels"
  "end-mark            | lf        | x                   | case_end_mark"
  "end-mark-crlf       | crlf      | x                   | case_end_mark"
  "long-lines          | lf        | x                   | case_long_lines"
  "name-with-blanks    | lf        | src dir/two words   | case_branches"
  "preprocessor-blocks | lf        | x                   | case_preprocessor_blocks"
)

# --- Writing a case in one of its forms (missing, labels or clean); L is the
# number of the line the word is on.
write_source() { # FUNCTION NAME ENDS FORM FILE
  { header "$2"; "$1"; } | awk -v form="$4" '
    {
      gsub(/MISSING/, form == "missing" ? "missing_" NR : "7")
      gsub(/AGAIN/, form == "labels" ? "dup_label" : "again_" NR)
      print
    }' >"$5.lf"
  if [ "$3" = crlf ]; then sed 's/$/\r/' "$5.lf" >"$5"; else cp "$5.lf" "$5"; fi
  rm -f "$5.lf"
}

# The source as vorka reads it: up to the first ^Z (the cases have it only at
# the start of a line, where it ends the input), without carriage returns.
source_lines() { awk 'BEGIN { RS = "\032" } NR == 1 { printf "%s", $0; exit }' "$1" | tr -d '\r'; }

# Which source line each line of the plain output comes from: prints one
# number per output line, or "unmatched J TEXT" and stops.
match_lines() { # SOURCE_LINES PLAIN_OUTPUT
  awk '
    FNR == NR { s[++n] = $0; next }
    { sub(/\r$/, ""); o[++m] = $0 }
    # Output line j is where source line k starts.
    function starts(j, k,   r) {
      if (k > n) return 0
      if (o[j] == s[k] || o[j] == ";" s[k]) return 1
      if (o[j] ~ /:$/ && substr(s[k], 1, length(o[j])) == o[j] && j < m) {
        r = substr(s[k], length(o[j]) + 1)
        return o[j + 1] == r || o[j + 1] == ";" r
      }
      return 0
    }
    END {
      i = 1; j = 1
      while (j <= m) {
        if (i > n) { print "unmatched " j " " o[j]; exit }
        text = s[i]
        if (o[j] ~ /:$/ && substr(text, 1, length(o[j])) == o[j] && j < m) {
          r = substr(text, length(o[j]) + 1)
          if (o[j + 1] == r || o[j + 1] == ";" r) { own[j++] = i; text = r }
        }
        if (o[j] == text) { own[j++] = i++; continue }
        if (o[j] == ";" text) {
          own[j++] = i
          while (j <= m && !starts(j, i + 1)) own[j++] = i
          i++
          continue
        }
        print "unmatched " j " " o[j]; exit
      }
      if (i <= n) { print "unmatched source " i " " s[i]; exit }
      for (j = 1; j <= m; j++) print own[j]
    }' "$1" "$2"
}

# The lines where MISSING and AGAIN stand in a case's text (with the header).
probe_lines() { # FUNCTION NAME WORD
  { header "$2"; "$1"; } | awk -v word="$3" 'index($0, word) { print NR }'
}

# The lines of %macro and %rep bodies, with the line closing each. What the
# assemblers expand from a body gets rows of their own making (YASM puts a
# repeated block at its %endrep; see doc/line-markers.md), so its
# instructions are not compared; the lines around the bodies are.
body_lines() {
  awk '{ d = tolower($0) }
    d ~ /^[ \t]*%(endmacro|endm|endrep)([ \t;]|$)/ { print NR; depth--; next }
    depth > 0 { print NR }
    d ~ /^[ \t]*%(i?r?macro|rep)[ \t]/ { depth++ }'
}

# DWARF rows of an executable as "ADDRESS LINE FILE" intervals: each row
# holds from its address up to the next row's of the same sequence.
line_table() {
  bounded objdump --dwarf=decodedline "$1" | awk '
    /^File name/ { on = 1; next }
    on && match($0, / +([0-9]+|-) +0x[0-9a-f]+( |$)/) {
      file = substr($0, 1, RSTART - 1)
      split(substr($0, RSTART), f, " ")
      if (have) printf "%d %d %s %s\n", start, strtonum_(f[2]) , line, lfile
      if (f[1] == "-") { have = 0; next }
      start = strtonum_(f[2]); line = f[1]; lfile = file; have = 1
    }
    function strtonum_(h,   v, k, c) {
      v = 0; h = tolower(substr(h, 3))
      for (k = 1; k <= length(h); k++) { c = index("0123456789abcdef", substr(h, k, 1)) - 1; v = v * 16 + c }
      return v
    }'
}

# Addresses of the instructions in .text, one decimal number each, with the
# disassembly.
instructions() {
  bounded objdump -d --no-show-raw-insn -j .text "$1" | awk '
    /^ +[0-9a-f]+:\t/ {
      a = $1; sub(/:$/, "", a); v = 0
      for (k = 1; k <= length(a); k++) v = v * 16 + index("0123456789abcdef", substr(a, k, 1)) - 1
      t = $0; sub(/^[^\t]*\t/, "", t)
      print v "\t" t
    }'
}

# Looks up each instruction in a line table: prints "ADDRESS LINE FILE\tTEXT".
lines_of() { # INSTRUCTIONS TABLE
  awk -F'\t' '
    FNR == NR { split($0, r, " "); lo[++n] = r[1]; hi[n] = r[2]; ln[n] = r[3]
                f = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", f); fl[n] = f; next }
    { for (k = 1; k <= n; k++) if ($1 >= lo[k] + 0 && $1 < hi[k] + 0) break
      if (k > n) print $1 " none -\t" $2; else print $1 " " ln[k] " " fl[k] "\t" $2 }' "$2" "$1"
}

# Checks an assembler's messages on one error form: every line must name a
# wanted symbol or label at its line.
check_messages() { # MESSAGES SOURCE_NAME WANT_MISSING WANT_AGAIN
  awk -v file="$2" -v want_missing="$3" -v want_again="$4" '
    BEGIN {
      nm = split(want_missing, wm, " ")
      na = split(want_again, wa, " "); for (k = 1; k <= na; k++) again[wa[k]] = 1
    }
    { sub(/\r$/, "") }
    /\(Each undefined symbol is reported only once\.\)$/ { next }
    {
      prefix = file ":"
      rest = substr($0, length(prefix) + 1)
      if (substr($0, 1, length(prefix)) != prefix || !match(rest, /^[0-9]+: /)) {
        print "unexpected message: " $0; next
      }
      line = substr(rest, 1, RLENGTH - 2) + 0
      if (match($0, /missing_[0-9]+/)) {
        sym = substr($0, RSTART + 8, RLENGTH - 8) + 0
        if (line != sym) print "missing_" sym " (on line " sym ") reported at line " line ": " $0
        seen[sym] = 1; next
      }
      if (index($0, "dup_label") && na) {
        if (!(line in again)) print "dup_label reported at line " line ", where it is not defined: " $0
        seen_again[line] = 1; next
      }
      print "unexpected message: " $0
    }
    END {
      for (k = 1; k <= nm; k++) if (!(wm[k] in seen)) print "no message for missing_" wm[k]
      for (k = 1; k <= na; k++) if (!(wa[k] in seen_again)) print "no message for dup_label on line " wa[k]
    }' "$1"
}

# shellcheck source=release/tests/cases.sh
. "$(dirname "$0")/cases.sh"

check_case() { # NAME ENDS VORKA_NAME FUNCTION
  local dir=$work/$1 name=$3 fn=$4 asm form status report
  local sub=${name%/*}
  [ "$sub" = "$name" ] && sub=.
  local src_name=$name.A
  local forms=(clean missing)
  probe_lines "$fn" "$1" AGAIN | grep -q . && forms+=(labels)
  mkdir -p "$dir/plain/$sub"
  write_source "$fn" "$1" "$2" clean "$dir/plain/$src_name"
  for form in "${forms[@]}"; do
    mkdir -p "$dir/$form/$sub"
    write_source "$fn" "$1" "$2" $form "$dir/$form/$src_name"
  done

  # Without the option: no marker, and the plain output.
  (cd "$dir/plain" && run_vorka "$name" >../plain.out 2>../plain.err)
  status=$?
  [ $status -eq 0 ] || { fail "vorka $name exited $status:$(tr '\r' '\n' <"$dir/plain.err" | sed 's/^/ /')"; return; }
  if grep -qa '^%line' "$dir/plain/$name.ASM"; then fail "vorka without --line-markers wrote %line lines"; return; fi

  for form in "${forms[@]}"; do
    (cd "$dir/$form" && run_vorka --line-markers "$name" >../$form.out 2>../$form.err)
    status=$?
    if [ $status -ne 0 ]; then
      fail "vorka --line-markers $name exited $status:$(tr '\r' '\n' <"$dir/$form.err" | sed 's/^/ /')"
      return
    fi
    [ -f "$dir/$form/$name.ASM" ] || { fail "vorka --line-markers $name wrote no $name.ASM"; return; }
  done
  local marked=$dir/clean/$name.ASM

  # The markers are lines of their own, ended by CR LF like every line, and
  # name the source as vorka was given it, without quotes (YASM would keep
  # them in the name).
  if [ "$(grep -c $'\r$' "$marked")" != "$(wc -l <"$marked")" ] || [ -n "$(tail -c 2 "$marked" | tr -d '\r\n')" ]; then
    fail "$name.ASM has a line not ended by CR LF"
  fi
  if ! grep -qa '^%line' "$marked"; then fail "--line-markers wrote no %line line"; return; fi
  local bad
  bad=$(grep -na '^%line' "$marked" | tr -d '\r' | awk -v want="$src_name" '{
      rest = $0; sub(/^[0-9]+:/, "", rest)
      if (!sub(/^%line [0-9]+\+[0-9]+ /, "", rest) || rest != want) print }' | head -3)
  [ -z "$bad" ] || fail "marker lines not of the form '%line N+M $src_name': $(tr '\n' ' ' <<<"$bad")"

  # Taking the markers out gives the plain output back, byte for byte.
  if ! grep -va '^%line' "$marked" | cmp -s - "$dir/plain/$name.ASM"; then
    fail "without its %line lines, the output differs from the plain output:"
    diff <(grep -va '^%line' "$marked" | tr -d '\r') <(tr -d '\r' <"$dir/plain/$name.ASM") | head -10
    return
  fi

  # Problems: both assemblers name each one at its line of the source.
  local want_missing want_again
  want_missing=$(probe_lines "$fn" "$1" MISSING | tr '\n' ' ')
  want_again=$(probe_lines "$fn" "$1" AGAIN | tr '\n' ' ')
  for form in "${forms[@]:1}"; do
    for asm in nasm yasm; do
      (cd "$dir/$form" && bounded $asm -f elf64 "$name.ASM" -o "$name.$asm.o" >"../$asm.$form.msg" 2>&1)
      status=$?
      [ $status -ne 124 ] || { fail "$asm timed out on the $form form"; continue; }
      [ $status -ne 0 ] || { fail "$asm took the $form form without a complaint"; continue; }
      if [ $form = missing ]; then
        report=$(check_messages "$dir/$asm.$form.msg" "$src_name" "$want_missing" "")
      else
        report=$(check_messages "$dir/$asm.$form.msg" "$src_name" "" "$want_again")
      fi
      if [ -n "$report" ]; then
        fail "$asm's messages on the $form form:"
        printf '%s\n' "$report" | head -12 | sed 's/^/    /'
      fi
    done
  done

  # Debug lines: every instruction at the line it comes from.
  local own
  own=$(match_lines <(source_lines "$dir/plain/$name.A") "$dir/plain/$name.ASM")
  case $own in *unmatched*) fail "cannot match the plain output to the source: $(grep unmatched <<<"$own" | cut -c1-120)"; return ;; esac
  printf '%s\n' "$own" >"$dir/owners"
  local bodies
  bodies=" $(source_lines "$dir/plain/$name.A" | body_lines | tr '\n' ' ') "
  for asm in nasm yasm; do
    local debug
    [ $asm = nasm ] && debug=(-g -F dwarf) || debug=(-g dwarf2)
    for form in plain clean; do
      (cd "$dir/$form" && bounded $asm "${debug[@]}" -f elf64 "$name.ASM" -o "$name.o" >"../$asm.$form.log" 2>&1 &&
        bounded ld -o "$name.exe" "$name.o" >>"../$asm.$form.log" 2>&1) ||
        { fail "$asm or ld failed on the $form output: $(head -5 "$dir/$asm.$form.log")"; continue 2; }
      [ ! -s "$dir/$asm.$form.log" ] || { fail "$asm or ld complained about the $form output: $(head -5 "$dir/$asm.$form.log")"; continue 2; }
      bounded objcopy -O binary -j .text "$dir/$form/$name.exe" "$dir/$asm.$form.text"
      line_table "$dir/$form/$name.exe" >"$dir/$asm.$form.table"
    done
    if ! cmp -s "$dir/$asm.plain.text" "$dir/$asm.clean.text"; then
      fail "$asm made different code from the output with markers"; continue
    fi
    instructions "$dir/plain/$name.exe" >"$dir/$asm.insns"
    [ -s "$dir/$asm.insns" ] || { fail "$asm: no instructions found"; continue; }
    lines_of "$dir/$asm.insns" "$dir/$asm.plain.table" >"$dir/$asm.plain.lines"
    lines_of "$dir/$asm.insns" "$dir/$asm.clean.table" >"$dir/$asm.clean.lines"
    # YASM 1.3.0 can shift a whole section's rows (doc/line-markers.md), the
    # same for both outputs; NASM must give every instruction a line.
    report=$(awk -v file="$src_name" -v base="${src_name##*/}" -v asm=$asm -v bodies="$bodies" '
      FILENAME == ARGV[1] { own[FNR] = $0; next }
      FILENAME == ARGV[2] { split($0, f, " "); want[FNR] = (f[2] in own) ? own[f[2]] : "none"; next }
      {
        t = $0; sub(/^[^\t]*\t/, "", t); split($0, f, " ")
        got = f[2]; gf = $0; sub(/^[^ ]+ [^ ]+ /, "", gf); sub(/\t.*/, "", gf)
        if (index(bodies, " " want[FNR] " ")) next
        if (want[FNR] == "none" && asm == "nasm") printf "%s has no line in the plain output\n", t
        else if (got == "none" && want[FNR] == "none") next
        else if (got != want[FNR] || (gf != file && gf != base))
          printf "%s at %s:%s, should be at line %s\n", t, gf, got, want[FNR]
      }' "$dir/owners" "$dir/$asm.plain.lines" "$dir/$asm.clean.lines")
    if [ -n "$report" ]; then
      fail "$asm's debug lines:"
      printf '%s\n' "$report" | head -12 | sed 's/^/    /'
    fi
  done
}

run_cases "line markers"

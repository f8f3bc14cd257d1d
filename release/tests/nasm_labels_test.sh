#!/usr/bin/env bash
# The two ways vorka's default labels break NASM code, and --nasm-labels
# mending both: a local label (.again) after a structure belongs to the
# structure's _e label instead of its function, and two expanded files
# %included into one redefine each other's _e1. Each program is assembled,
# linked and run; its exit status says whether it ran as written.
# Usage: nasm_labels_test.sh VORKA  (exit 77: skipped)
set -euo pipefail
vorka=$(realpath "$1")
for tool in nasm ld; do
  command -v $tool >/dev/null || { echo "SKIPPED: no $tool"; [ -z "${CI:-}" ] || exit 1; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ulimit -f 100000
fail() { echo "FAIL: $*"; exit 1; }

# count: counts up to rdi with a jump back to a local label of its own,
# taken after a structure has put its labels in between.
cat >count.A <<'ASM'
count:  xor     eax, eax
.again: inc     eax
        .IF     <cmp eax, 100>,A
        mov     eax, 99
        .ENDIF
        cmp     eax, edi
        jb      .again
        ret
ASM
# twice: the same shape in a second file, so that its labels meet count's.
cat >twice.A <<'ASM'
twice:  mov     eax, edi
        .IF     <cmp edi, 3>,A
        add     eax, eax
        .ENDIF
        ret
ASM
cat >main.asm <<'ASM'
        bits    64
        global  _start
        section .text
_start: mov     edi, 5
        call    count
        mov     ebx, eax        ; 5
        mov     edi, 4
        call    twice           ; 8
        add     ebx, eax        ; 13
        mov     edi, ebx
        mov     eax, 60
        syscall
%include "count.ASM"
%include "twice.ASM"
ASM

build() { # MAIN VORKA-OPTIONS...
  local main=$1
  shift
  "$vorka" "$@" count twice >vorka.log 2>&1 || { cat vorka.log; fail "vorka $*"; }
  timeout 60 nasm -f elf64 -o main.o "$main" >nasm.log 2>&1 || return 1
  timeout 60 ld -o main main.o >ld.log 2>&1 || return 1
}

# The default labels, one file: .again after _e1: is _e1.again.
sed '/twice/d' main.asm >one.asm
if build one.asm; then fail "the local label was expected to be lost"; fi
grep -q "_e1.again" nasm.log || { cat nasm.log; fail "not the lost local label"; }
# Two files: the second one's _f1 and _e1 clash with the first's.
if build main.asm; then fail "the default labels were expected to clash"; fi
grep -q "_e1.*redefined" nasm.log || { cat nasm.log; fail "not the clash of _e1"; }

build main.asm --nasm-labels || { cat nasm.log ld.log; fail "--nasm-labels did not assemble"; }
set +e
timeout 10 ./main
status=$?
set -e
[ $status = 13 ] || fail "the program exited $status, not 13"
grep -q '\.\.@count_e1' count.ASM || fail "no ..@count_ labels"
echo "nasm labels: both examples assemble and run"

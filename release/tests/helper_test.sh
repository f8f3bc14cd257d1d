#!/usr/bin/env bash
# Drives vorka_expand in a small project, with every generator at hand:
# outputs land in the build tree only, an edited source is expanded again, a
# failed expansion fails the build, names file and line, and leaves no .ASM
# for the next build to take as up to date.
# Usage: helper_test.sh VORKA HELPER_DIR
set -euo pipefail
vorka=$(realpath "$1") helper=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL [$run]: $*"; exit 1; }
crlf_free() { tr -d '\r' <"$1"; }

# Each run: a generator, and how vorka is found (a program, or a target).
runs=("Unix Makefiles|program")
if command -v ninja >/dev/null; then runs+=("Ninja|target"); else runs+=("Unix Makefiles|target"); fi

for run in "${runs[@]}"; do
  generator=${run%|*} found_as=${run#*|}
  src="$work/src-$found_as" bin="$work/bin-$found_as"
  mkdir -p "$src/a" "$src/b"
  cat >"$src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(helper_check NONE)
if(USE_TARGET)
  # As in vorka's own tree: the program is a target named vorka.
  add_executable(vorka IMPORTED)
  set_target_properties(vorka PROPERTIES IMPORTED_LOCATION "$vorka")
endif()
include("$helper/Vorka.cmake")
vorka_expand(asm a/x.A b/x.A "two words.A")
add_custom_target(expanded ALL DEPENDS \${asm})
file(WRITE "\${CMAKE_BINARY_DIR}/outputs.txt" "\${asm}")
CMAKE
  printf '.IF ,Z\n.ENDIF\n' >"$src/a/x.A"
  printf '.REPEAT\n.UNTIL ,C\n' >"$src/b/x.A"
  printf 'nop\n' >"$src/two words.A"

  if [ "$found_as" = target ]; then how=-DUSE_TARGET=ON; else how=-DVORKA_EXECUTABLE="$vorka"; fi
  cmake -S "$src" -B "$bin" -G "$generator" "$how" >/dev/null
  if [ "$found_as" = target ]; then
    grep -q 'VORKA_EXECUTABLE' "$bin/CMakeCache.txt" && fail "looked for a program beside the target"
  fi
  [ "$(cat "$bin/outputs.txt")" = "$bin/a/x.ASM;$bin/b/x.ASM;$bin/two words.ASM" ] ||
    fail "out-var holds $(cat "$bin/outputs.txt")"
  cmake --build "$bin" >"$work/log" 2>&1 || { cat "$work/log"; fail "first build failed"; }
  [ "$(crlf_free "$bin/a/x.ASM")" = "$(printf ';.IF ,Z\njnz\t_f1\n;.ENDIF\n_f1:\n_e1:')" ] ||
    fail "a/x.ASM holds $(cat -A "$bin/a/x.ASM")"
  grep -q 'jnc	_b1' "$bin/b/x.ASM" || fail "b/x.ASM is not b/x.A expanded"
  [ "$(crlf_free "$bin/two words.ASM")" = nop ] || fail "a name with a blank went wrong"
  [ -z "$(find "$src" -name '*.ASM')" ] || fail "output written into the source tree"

  # Nothing changed: nothing is expanded again.
  cmake --build "$bin" >"$work/log" 2>&1
  ! grep -q 'Expanding' "$work/log" || { cat "$work/log"; fail "an up-to-date build expanded"; }

  # An edit is picked up, and only the edited file is expanded.
  printf '.IF ,NZ\n.ENDIF\n' >"$src/a/x.A"
  cmake --build "$bin" >"$work/log" 2>&1 || { cat "$work/log"; fail "rebuild failed"; }
  grep -q 'jz	_f1' "$bin/a/x.ASM" || fail "the edit of a/x.A was not expanded"
  [ "$(grep -c 'Expanding' "$work/log")" = 1 ] || { cat "$work/log"; fail "not one expansion"; }

  # A problem fails the build, is named as file:line, and leaves no output.
  printf 'nop\n.ENDIF\n.WHILE\n' >"$src/a/x.A"
  if cmake --build "$bin" >"$work/log" 2>&1; then fail "a build with problems passed"; fi
  grep -qF "$src/a/x.A:2: .ENDIF w/o .IF" "$work/log" || { cat "$work/log"; fail "no file:line"; }
  grep -qF "$src/a/x.A:3: structure left open" "$work/log" || { cat "$work/log"; fail "open"; }
  grep -qF "Open .WHILE at nest level 1." "$work/log" || { cat "$work/log"; fail "no report"; }
  [ ! -e "$bin/a/x.ASM" ] || fail "a failed expansion left a/x.ASM"
  if cmake --build "$bin" >"$work/log" 2>&1; then fail "the second build took the failure as done"; fi

  # Fixed again: the build passes.
  printf '.WHILE\n.WEND\n' >"$src/a/x.A"
  cmake --build "$bin" >"$work/log" 2>&1 || { cat "$work/log"; fail "the fixed build failed"; }
  grep -q 'jmp	_b1' "$bin/a/x.ASM" || fail "the fixed source was not expanded"
done
# With NASM enabled the outputs are NASM sources that name the .A's lines,
# problems come in the editors' form, and %include finds the file beside
# the source; PLAIN turns that off.
if command -v nasm >/dev/null; then
  run="NASM"
  src="$work/src-nasm" bin="$work/bin-nasm"
  mkdir -p "$src/lib"
  cat >"$src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(helper_nasm NONE)
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf64)
enable_language(ASM_NASM)
include("$helper/Vorka.cmake")
vorka_expand(asm lib/x.A)
vorka_expand(plain PLAIN lib/y.A)
set_source_files_properties(\${asm} \${plain} PROPERTIES LANGUAGE ASM_NASM)
add_library(objs OBJECT \${asm} \${plain})
CMAKE
  printf 'COUNT equ 3\n' >"$src/lib/defs.inc"
  printf 'bits 64\n%%include "defs.inc"\n.IF <cmp rax,COUNT>,E\nnop\n.ENDIF\n' >"$src/lib/x.A"
  printf 'bits 64\nnop\n' >"$src/lib/y.A"
  cmake -S "$src" -B "$bin" -DVORKA_EXECUTABLE="$vorka" >"$work/log" 2>&1 || { cat "$work/log"; fail "configure"; }
  cmake --build "$bin" >"$work/log" 2>&1 || { cat "$work/log"; fail "the NASM build failed"; }
  grep -q '^%line ' "$bin/lib/x.ASM" || fail "no line markers for NASM"
  ! grep -q '^%line ' "$bin/lib/y.ASM" || fail "PLAIN still wrote line markers"
  # An assembler error is told at the .A's own line.
  printf 'bits 64\n%%include "defs.inc"\n.IF <cmp rax,COUNT>,E\nmov rax, nowhere\n.ENDIF\n' >"$src/lib/x.A"
  if cmake --build "$bin" >"$work/log" 2>&1; then fail "a NASM error passed"; fi
  grep -qF "$src/lib/x.A:4:" "$work/log" || { cat "$work/log"; fail "NASM's error is not at x.A:4"; }
  # vorka's own problems, in the editors' form.
  printf 'bits 64\nnop\n.ENDIF\n.WHILE\n' >"$src/lib/x.A"
  if cmake --build "$bin" >"$work/log" 2>&1; then fail "a build with problems passed"; fi
  grep -qF "$src/lib/x.A:3: error: .ENDIF w/o .IF" "$work/log" || { cat "$work/log"; fail "no x.A:3: error:"; }
  grep -qF "$src/lib/x.A:4: error: .WHILE never closed" "$work/log" || { cat "$work/log"; fail "open"; }
  runs+=("NASM")
elif [ -n "${CI:-}" ]; then
  fail "no nasm, so the NASM part is not checked (CI is set: every tool the tests use must be installed)"
fi
echo "helper: checked ${runs[*]}"

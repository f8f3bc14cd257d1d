#!/usr/bin/env bash
# Installs the build into a scratch prefix, plainly and under DESTDIR, and
# checks that every file a user relies on is there and works.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

check_tree() {  # root of an installed prefix
  local p=$1
  [ -x "$p/bin/vorka" ] && [ ! -L "$p/bin/vorka" ] || fail "$p/bin/vorka is not a program"
  [ -L "$p/bin/VORKA" ] || fail "$p/bin/VORKA is not a link"
  [ "$(readlink "$p/bin/VORKA")" = vorka ] || fail "VORKA points at $(readlink "$p/bin/VORKA")"
  # Compressed with gzip, as on Debian, under both names.
  [ -f "$p/share/man/man1/vorka.1.gz" ] || fail "no manual page"
  [ "$(readlink "$p/share/man/man1/VORKA.1.gz")" = vorka.1.gz ] || fail "no VORKA.1.gz link"
  for f in Vorka.cmake VorkaRun.cmake vorka-config.cmake vorka-config-version.cmake; do
    [ -f "$p/lib/cmake/vorka/$f" ] || fail "no lib/cmake/vorka/$f"
  done
  for f in README.md copyright changelog.gz examples/demo.A examples/nasm-project/CMakeLists.txt \
    examples/nasm-project/countdown.A; do
    [ -f "$p/share/doc/vorka/$f" ] || fail "no share/doc/vorka/$f"
  done
  zcat "$p/share/man/man1/vorka.1.gz" >"$work/page"
  grep -q '^\.TH VORKA 1 .*vorka [0-9]*\.[0-9]*\.[0-9]*' "$work/page" ||
    fail "the manual page carries no version"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"
version=$("$work/prefix/bin/VORKA" --version)
[ "$version" = "$("$build/vorka" --version)" ] || fail "installed VORKA says '$version'"
# The first line is "vorka X.Y.Z"; the licence follows it.
zcat "$work/prefix/share/man/man1/vorka.1.gz" |
  grep -q "^\.TH VORKA 1 .*\"${version%%$'\n'*}\"" ||
  fail "manual page version differs from '${version%%$'\n'*}'"
for link in bin/VORKA share/man/man1/VORKA.1.gz; do
  grep -qx "$work/prefix/$link" "$build/install_manifest.txt" ||
    fail "$link missing from the install manifest"
done
# Installing again over the links replaces them; it does not fail.
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "a second install failed"
check_tree "$work/prefix"

# The installed link works by its own name on a real source.
mkdir "$work/src" && printf '.IF ,Z\n.ENDIF\n' >"$work/src/t.A"
(cd "$work/src" && "$work/prefix/bin/VORKA" t >/dev/null 2>&1) || fail "VORKA t failed"
[ "$(tr -d '\r' <"$work/src/t.ASM")" = "$(printf ';.IF ,Z\njnz\t_f1\n;.ENDIF\n_f1:\n_e1:')" ] ||
  fail "VORKA t wrote $(cat -A "$work/src/t.ASM")"

# DESTDIR: everything lands below it and nothing at the prefix itself.
DESTDIR="$work/stage" cmake --install "$build" --prefix "$work/usr" >/dev/null
check_tree "$work/stage$work/usr"
[ ! -e "$work/usr" ] || fail "DESTDIR install wrote to the prefix itself"
echo "install: prefix and DESTDIR trees complete"

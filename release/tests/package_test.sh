#!/usr/bin/env bash
# Makes the Debian package with cpack and checks its control data and its
# files as Debian policy wants them, runs lintian on it where lintian is
# installed (any error or warning fails), then unpacks it and runs the vorka
# inside.
# Usage: package_test.sh BUILD_DIR  (exit 77: skipped)
set -euo pipefail
build=$(realpath "$1")
missing() {  # a tool this test needs; CI must have it
  echo "SKIPPED: no $1"
  [ -z "${CI:-}" ] || exit 1
  exit 77
}
command -v dpkg-deb >/dev/null || missing dpkg-deb
command -v readelf >/dev/null || missing readelf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/log" 2>&1) ||
  { cat "$work/log"; fail "cpack failed"; }
version=$("$build/vorka" --version | head -n 1)
version=${version#vorka }
debs=("$work"/out/vorka_"$version"_*.deb)
[ -f "${debs[0]}" ] || { ls "$work/out"; fail "no vorka_${version}_*.deb"; }
deb=${debs[0]}

# --- Control data.
dpkg-deb --field "$deb" Package Version Depends Maintainer Section >"$work/fields"
grep -qx "Package: vorka" "$work/fields" || fail "package name: $(cat "$work/fields")"
grep -qx "Version: $version" "$work/fields" || fail "version: $(cat "$work/fields")"
grep -q "^Depends: .*libc6" "$work/fields" || fail "no dependency on libc6"
grep -Eqx "Maintainer: The vorka developers <[a-z.-]+@[a-z0-9-]+(\.[a-z0-9-]+)+>" "$work/fields" ||
  fail "maintainer: $(grep Maintainer "$work/fields")"
grep -q "localhost" "$work/fields" && fail "a maintainer address on localhost"
grep -qx "Section: devel" "$work/fields" || fail "section: $(grep Section "$work/fields")"

# The description: a synopsis under 80 columns, then the extended text, each
# line of which starts with a blank; " ." alone separates paragraphs, and no
# other line may start with a dot after that blank (dpkg would read it as
# markup).
dpkg-deb --field "$deb" Description >"$work/description"
synopsis=$(head -n 1 "$work/description")
synopsis=${synopsis#Description: }
[ "${#synopsis}" -lt 80 ] || fail "synopsis of ${#synopsis} columns"
case "$synopsis" in vorka* | [Aa]\ * | [Aa]n\ * | [Tt]he\ * | *.) fail "synopsis: $synopsis" ;; esac
tail -n +2 "$work/description" >"$work/extended"
[ "$(wc -l <"$work/extended")" -ge 3 ] || fail "no extended description"
awk '!/^ / || (/^ \./ && $0 != " .") || length($0) > 80 { print "bad line: [" $0 "]"; bad = 1 }
  END { exit bad }' "$work/extended" || fail "the extended description breaks the control format"

# --- Files.
dpkg-deb --contents "$deb" |
  awk '{ entry = $1 " " $6; if ($7 != "") entry = entry " " $7 " " $8; print entry }' >"$work/contents"
has() {  # an entry of the listing: permissions, then the path (and link)
  grep -qx -- "$1" "$work/contents" || { cat "$work/contents"; fail "no $1"; }
}
has "-rwxr-xr-x ./usr/bin/vorka"
has "lrwxrwxrwx ./usr/bin/VORKA -> vorka"
has "-rw-r--r-- ./usr/share/man/man1/vorka.1.gz"
has "lrwxrwxrwx ./usr/share/man/man1/VORKA.1.gz -> vorka.1.gz"
for f in copyright changelog.gz README.md examples/demo.A examples/nasm-project/CMakeLists.txt \
  examples/nasm-project/countdown.A; do
  has "-rw-r--r-- ./usr/share/doc/vorka/$f"
done
for f in Vorka.cmake VorkaRun.cmake vorka-config.cmake vorka-config-version.cmake; do
  has "-rw-r--r-- ./usr/lib/cmake/vorka/$f"
done
# Directories 0755, and no file writable by group or others.
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" || $1 ~ /^-/ && $1 ~ /^-....w|^-.......w/ { print; bad = 1 }
  END { exit bad }' "$work/contents" || fail "permissions"

dpkg-deb --extract "$deb" "$work/root"
doc=$work/root/usr/share/doc/vorka

# Compressed with gzip -9n: no file name and no time stamp in the header
# (flag byte 3 without FNAME, bytes 4 to 7 zero), maximum compression (byte
# 8 is 2), so the same source always gives the same bytes.
for gz in "$work/root/usr/share/man/man1/vorka.1.gz" "$doc/changelog.gz"; do
  gzip -t "$gz" || fail "$gz is no gzip file"
  read -r -a header < <(od -An -tu1 -N9 "$gz")
  set -- "${header[@]}"
  [ $(($4 & 8)) -eq 0 ] || fail "$gz holds a file name"
  [ "$5 $6 $7 $8" = "0 0 0 0" ] || fail "$gz holds a time stamp"
  [ "$9" = 2 ] || fail "$gz is not compressed at the maximum"
done

# copyright in the machine-readable format, naming the licence LICENSE holds.
head -n 1 "$doc/copyright" |
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "copyright is not in the machine-readable format"
grep -qx "Copyright: 2026 The vorka developers" "$doc/copyright" || fail "copyright holders"
grep -qx "License: MIT" "$doc/copyright" || fail "copyright names no MIT licence"
grep -q "^ Permission is hereby granted, free of charge" "$doc/copyright" ||
  fail "copyright lacks the licence text"

# The changelog is a Debian changelog whose latest entry is this version.
zcat "$doc/changelog.gz" >"$work/changelog"
head -n 1 "$work/changelog" | grep -Eq "^vorka \($version\) [A-Za-z-]+; urgency=" ||
  fail "changelog starts with: $(head -n 1 "$work/changelog")"
if command -v dpkg-parsechangelog >/dev/null; then
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "dpkg-parsechangelog reads another version"
fi

# The manual page under both names.
zcat "$work/root/usr/share/man/man1/VORKA.1.gz" | grep -q '^\.TH VORKA 1 ' ||
  fail "VORKA.1.gz is no manual page"

# A stripped, hardened program: no symbol table, read-only relocations
# bound at start-up, position-independent.
readelf -SW "$work/root/usr/bin/vorka" >"$work/sections"
grep -q '\.symtab' "$work/sections" && fail "the program is not stripped"
readelf -lW "$work/root/usr/bin/vorka" | grep -q GNU_RELRO || fail "no RELRO segment"
readelf -dW "$work/root/usr/bin/vorka" >"$work/dynamic"
grep -Eq 'BIND_NOW|FLAGS.*NOW' "$work/dynamic" || fail "relocations not bound at start-up"
grep -Eq 'FLAGS_1.*PIE' "$work/dynamic" || fail "not a position-independent executable"

[ "$("$work/root/usr/bin/VORKA" --version | head -n 1)" = "vorka $version" ] || fail "packaged VORKA"

# --- lintian, with the project's overrides (each justified in them).
if command -v lintian >/dev/null; then
  # Not itself bounded by the test's time limit otherwise: a few seconds.
  timeout 300 lintian --fail-on error,warning "$deb" >"$work/lintian" 2>"$work/lintian.err" ||
    { cat "$work/lintian" "$work/lintian.err"; fail "lintian found errors or warnings"; }
  if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian found errors or warnings"; fi
  echo "lintian: no errors, no warnings"
elif [ -n "${CI:-}" ]; then
  fail "no lintian"
else
  echo "lintian not installed: not run"
fi
echo "package: $(basename "$deb") checked"

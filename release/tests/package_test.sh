#!/usr/bin/env bash
# Makes the Debian package with cpack and checks its control data and its
# files, then unpacks it and runs the vorka inside.
# Usage: package_test.sh BUILD_DIR  (exit 77: skipped)
set -euo pipefail
build=$(realpath "$1")
command -v dpkg-deb >/dev/null || { echo "SKIPPED: no dpkg-deb"; [ -z "${CI:-}" ] || exit 1; exit 77; }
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

dpkg-deb --field "$deb" Package Version Depends >"$work/fields"
grep -qx "Package: vorka" "$work/fields" || fail "package name: $(cat "$work/fields")"
grep -qx "Version: $version" "$work/fields" || fail "version: $(cat "$work/fields")"
grep -q "^Depends: .*libc6" "$work/fields" || fail "no dependency on libc6"

dpkg-deb --contents "$deb" | awk '{ print $6, $7, $8 }' >"$work/contents"
for entry in "./usr/bin/vorka" "./usr/bin/VORKA -> vorka" "./usr/share/man/man1/vorka.1" \
  "./usr/lib/cmake/vorka/Vorka.cmake" "./usr/lib/cmake/vorka/VorkaRun.cmake" \
  "./usr/lib/cmake/vorka/vorka-config.cmake" "./usr/lib/cmake/vorka/vorka-config-version.cmake"; do
  grep -qx -- "$entry *" "$work/contents" || { cat "$work/contents"; fail "no $entry"; }
done

dpkg-deb --extract "$deb" "$work/root"
[ "$("$work/root/usr/bin/VORKA" --version | head -n 1)" = "vorka $version" ] || fail "packaged VORKA"
echo "package: $(basename "$deb") checked"

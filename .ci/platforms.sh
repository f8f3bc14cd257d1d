#!/usr/bin/env bash
# The other platforms, from this Debian machine (.ci/run calls it):
#  - Windows x86-64: cross-built with MinGW-w64, the zip made with cpack, and
#    vorka.exe run under wine on every fixture (tests/fixtures/NAME.A, with
#    the options in NAME.args, against NAME.ASM, .stdout, .stderr and
#    .status, byte for byte) and on the file
#    failures that Windows has too;
#  - aarch64 Linux: cross-built with GoogleTest built from Debian's sources,
#    and the whole suite run by ctest under qemu-user.
# Prints one summary line and exits 1 when anything failed. Every step is
# bounded in time; the whole takes a few minutes on two cores.
# Usage: .ci/platforms.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
jobs=$(nproc)

export DEBIAN_FRONTEND=noninteractive
packages=(cmake make g++-mingw-w64-x86-64 wine64 g++-aarch64-linux-gnu qemu-user libgtest-dev
  groff-base unzip nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  timeout 300 apt-get update -qq && timeout 900 apt-get install -y -qq "${missing[@]}" || {
    echo "platforms: could not install ${missing[*]}"
    exit 1
  }
fi

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEARCH=win64
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# Stops the wine server of this run's prefix, and only that one.
stop_wine() {
  if [ -d "$WINEPREFIX" ] && [ -x "$wineserver" ]; then timeout 30 "$wineserver" -k; fi
  true
}
trap 'stop_wine; rm -rf "$work"' EXIT

failures=0
note_failure() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Runs a step with its log kept aside, shown only when it fails.
step() {  # seconds, description, command...
  local seconds=$1 what=$2
  shift 2
  if timeout "$seconds" "$@" >"$work/step.log" 2>&1; then
    return 0
  else
    local status=$?
    tail -n 40 "$work/step.log"
    note_failure "$what (status $status)"
    return 1
  fi
}

# ---------------------------------------------------------------- Windows
win_summary="windows: not built"
if step 120 "configure for Windows" cmake -S . -B build-win \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DVORKA_TESTS=OFF &&
  step 300 "build vorka.exe" cmake --build build-win -j "$jobs"; then
  exe=$root/build-win/vorka.exe
  zip_ok=no
  if step 120 "cpack ZIP" cpack -G ZIP --config build-win/CPackConfig.cmake -B "$work/zip"; then
    unzip -Z1 "$work"/zip/vorka-*-win64.zip >"$work/zip.list" 2>/dev/null
    zip_ok=yes
    for f in bin/vorka.exe vorka.txt README.md LICENSE.txt examples/demo.A; do
      grep -q "^vorka-[^/]*-win64/$f\$" "$work/zip.list" || { note_failure "zip lacks $f"; zip_ok=no; }
    done
  fi

  # wine makes its prefix on the first start, which takes a while: once,
  # before anything is timed or compared.
  step 300 "wineboot" "$wine" wineboot --init || true
  # One run of vorka.exe in a directory of its own: status, standard output
  # and error stream into files beside it. Bounded in time, output and
  # address space (wine itself takes a good part of the 4 GiB).
  run_exe() {  # dir, arguments...
    local dir=$1
    shift
    (cd "$dir" && ulimit -f 65536 -v 4194304 && timeout 60 "$wine" "$exe" "$@" >.stdout 2>.stderr)
    echo $? >"$dir/.status"
  }
  same() {  # expected bytes as a file, actual file
    cmp -s "$1" "$2" || { echo "  $2 differs:"; od -c "$2" | head -n 8; return 1; }
  }
  printf '\r\n' >"$work/clean.stdout"
  printf '\r             \r' >"$work/clean.stderr"
  echo 0 >"$work/clean.status"

  fixtures_passed=0 fixtures=0
  for source in tests/fixtures/*.A; do
    name=$(basename "$source" .A)
    fixtures=$((fixtures + 1))
    dir=$work/fixtures/$name
    mkdir -p "$dir"
    cp "$source" "$dir/"
    args=()  # NAME.args: the options the fixture is run with
    [ -f "tests/fixtures/$name.args" ] && read -r -a args <"tests/fixtures/$name.args"
    run_exe "$dir" "${args[@]}" "$name"
    ok=yes
    same "tests/fixtures/$name.ASM" "$dir/$name.ASM" || ok=no
    for stream in stdout stderr status; do
      want=tests/fixtures/$name.$stream
      [ -f "$want" ] || want=$work/clean.$stream
      same "$want" "$dir/.$stream" || ok=no
    done
    if [ "$ok" = yes ]; then fixtures_passed=$((fixtures_passed + 1)); else note_failure "fixture $name under wine"; fi
  done

  # File failures as Windows has them: the message is the last text written,
  # without a line end; status 1; an existing output is left alone.
  failures_passed=0 failure_cases=0
  file_case() {  # description, expected error stream, base name
    local what=$1 error=$2 base=$3 ok=yes
    failure_cases=$((failure_cases + 1))
    run_exe "$dir" "$base"
    [ "$(cat "$dir/.status")" = 1 ] || { echo "  status $(cat "$dir/.status")"; ok=no; }
    [ ! -s "$dir/.stdout" ] || { echo "  standard output: $(od -c "$dir/.stdout" | head -n 3)"; ok=no; }
    printf '%s' "$error" >"$dir/.want"
    same "$dir/.want" "$dir/.stderr" || ok=no
    if [ "$ok" = yes ]; then
      failures_passed=$((failures_passed + 1))
      return 0
    fi
    note_failure "$what under wine"
    return 1
  }
  dir=$work/missing && mkdir -p "$dir"
  file_case "missing source" "Can't open nosuch.A" nosuch &&
    { [ ! -e "$dir/nosuch.ASM" ] || note_failure "a missing source created its output"; }
  dir=$work/kept && mkdir -p "$dir" && printf 'kept' >"$dir/x.ASM"
  file_case "missing source, existing output" "Can't open x.A" x &&
    { [ "$(cat "$dir/x.ASM")" = kept ] || note_failure "a missing source emptied the output"; }
  dir=$work/dirsource && mkdir -p "$dir/x.A"
  file_case "a directory as source" "Can't open x.A" x
  dir=$work/diroutput && mkdir -p "$dir/x.ASM" && printf '.IF ,Z\n.ENDIF\n' >"$dir/x.A"
  file_case "an output that cannot be created" "Can't open x.ASM" x
  # Console text in binary mode too: --version ends its lines in a bare LF.
  dir=$work/version && mkdir -p "$dir"
  failure_cases=$((failure_cases + 1))
  run_exe "$dir" --version
  if head -n 1 "$dir/.stdout" | grep -Eq '^vorka [0-9]+\.[0-9]+\.[0-9]+$' &&
    ! grep -q $'\r' "$dir/.stdout"; then
    failures_passed=$((failures_passed + 1))
  else
    note_failure "--version under wine: $(od -c "$dir/.stdout" | head -n 2)"
  fi
  # The options, and Windows names: a drive letter and backslashes (wine's Z:
  # is the root of this machine's file system).
  option_case() {  # description, expected output file, its expected bytes, arguments...
    local what=$1 file=$2 bytes=$3
    shift 3
    failure_cases=$((failure_cases + 1))
    run_exe "$dir" "$@"
    printf '%b' "$bytes" >"$dir/.want"
    if same "$dir/.want" "$dir/$file"; then
      failures_passed=$((failures_passed + 1))
    else
      note_failure "$what under wine"
    fi
  }
  expanded=';.IF ,Z\r\njnz\t_f1\r\n;.ENDIF\r\n_f1:\r\n_e1:\r\n'
  dir=$work/options && mkdir -p "$dir/sub"
  printf '.IF ,Z\n.ENDIF\n' >"$dir/x.A"
  printf 'nop\n' >"$dir/y.A"
  printf 'nop\n.ENDIF\n' >"$dir/bad.A"
  option_case "-o into a subdirectory by a backslash" 'sub/out.asm' "$expanded" -o 'sub\out.asm' x
  option_case "several names" y.ASM 'nop\r\n' x y
  option_case "the source named with its .A" x.ASM "$expanded" x.A
  winpath="Z:$(echo "$dir" | tr / '\\')\\x"
  option_case "a drive letter and backslashes" x.out "$expanded" -o "$winpath.out" "$winpath"
  option_case "messages for tools" .stderr 'bad.A:2: error: .ENDIF w/o .IF\n' --messages=gnu bad
  option_case "an unknown option" .status '2\n' -Q x
  stop_wine
  win_summary="windows: fixtures $fixtures_passed/$fixtures, file failures and options $failures_passed/$failure_cases, zip $zip_ok"
fi

# ---------------------------------------------------------------- aarch64
arm_summary="aarch64: not built"
if step 120 "configure for aarch64" cmake -S . -B build-arm \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake &&
  step 600 "build for aarch64" cmake --build build-arm -j "$jobs"; then
  timeout 900 ctest --test-dir build-arm -j "$jobs" --timeout 120 --output-on-failure \
    >"$work/ctest.log" 2>&1
  ctest_status=$?
  counts=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$work/ctest.log")
  if [ "$ctest_status" -ne 0 ] || [ -z "$counts" ]; then
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|Not Run|Subprocess)' "$work/ctest.log" | head -n 60
    if grep -q 'Exec format error' "$work/ctest.log"; then
      echo "note: some tests start the aarch64 vorka directly, which only works where" \
        "binfmt_misc hands such programs to qemu; here it does not."
    fi
    note_failure "ctest under qemu-aarch64 (status $ctest_status)"
  fi
  if [[ $counts =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    total=${BASH_REMATCH[2]}
    arm_summary="aarch64: ctest $((total - BASH_REMATCH[1]))/$total passed under qemu"
  else
    arm_summary="aarch64: ctest gave no counts"
  fi
fi

echo "platforms: $win_summary; $arm_summary; $failures failure(s)"
[ "$failures" -eq 0 ]

# Sourced by the benchmark scripts: the Release build they measure, made
# without the tests, and a scratch directory removed on exit.
#   bench_build NAME TARGET...   sets root, build and work; builds TARGET...
# VORKA_BENCH_BUILD names another build directory (default build-bench).
bench_build() {
  local name=$1
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${VORKA_BENCH_BUILD:-$root/build-bench}
  work=$(mktemp -d "${TMPDIR:-/tmp}/vorka-$name-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if ! {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKA_TESTS=OFF &&
      cmake --build "$build" -j6 --target "$@"
  } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
  fi
}

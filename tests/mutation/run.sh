#!/usr/bin/env bash
# Mutation testing: apply one small change at a time to the product code in a
# scratch copy of the tree, rebuild incrementally, run the suite, and record
# whether some test failed (killed), none did (survived), or the change did
# not build (no-build). The committed files are never touched.
#
#   tests/mutation/run.sh [MUTANTS] [RESULTS]
#
# MUTANTS (default tests/mutation/mutants.txt) holds one mutant a line:
#   FILE LINE SED-COMMAND
# e.g. `driver/job.cc 120 s/ < / <= /` or `driver/job.cc 88 d`; the command
# is applied to that line only, with `sed -i 'LINEcommand'`. `#` starts a
# comment line. A command that leaves the line as it was is reported as
# `not-applied` (the list no longer matches the code).
#
# Environment: REVISION (the commit copied, default HEAD: the list's line
# numbers are that commit's), MUTATION_DIR (scratch tree, default
# /tmp/vorka-mutation), JOBS (default 6), EXCLUDE (ctest -E regex of tests that cannot see a C++
# mutant and are slow; default the web playground and the VS Code client).
# The suite stops at the first failing test; each mutant's ctest output is
# kept as MUTATION_DIR/logs/N.log (N: the mutant's place in the list).
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
list=${1:-$here/tests/mutation/mutants.txt}
results=${2:-$PWD/mutation-results.txt}
scratch=${MUTATION_DIR:-/tmp/vorka-mutation}
jobs=${JOBS:-6}
exclude=${EXCLUDE:-'^(playground|editors[.]vscode)$'}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# A copy of the committed tree, made afresh when the revision differs from
# the last run's, and built once before the first mutant.
revision=$(git -C "$here" rev-parse --verify "${REVISION:-HEAD}^{commit}") || exit 1
if [ "$(cat "$scratch/revision" 2>/dev/null)" != "$revision" ]; then
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src"
  git -C "$here" archive "$revision" | tar -x -C "$scratch/src" || exit 1
  echo "$revision" >"$scratch/revision"
fi
cmake -S "$scratch/src" -B "$scratch/build" "${generator[@]}" >"$scratch/configure.log" 2>&1 &&
  cmake --build "$scratch/build" -j "$jobs" >"$scratch/build.log" 2>&1 || {
  echo "the unmutated tree does not build: see $scratch/build.log" >&2
  exit 1
}

: >"$results"
mkdir -p "$scratch/logs"
number=0
killed=0 survived=0 nobuild=0 other=0
while read -r file line command; do
  case $file in '' | '#'*) continue ;; esac
  number=$((number + 1))
  target=$scratch/src/$file
  pristine=$scratch/pristine
  cp -p "$target" "$pristine"
  sed -i "${line}${command}" "$target"
  start=$(date +%s)
  if cmp -s "$target" "$pristine"; then
    verdict=not-applied
  elif ! cmake --build "$scratch/build" -j "$jobs" >"$scratch/mutant-build.log" 2>&1; then
    verdict=no-build
  elif ctest --test-dir "$scratch/build" -j "$jobs" --timeout 120 \
    --stop-on-failure -E "$exclude" >"$scratch/mutant-test.log" 2>&1; then
    verdict=survived
  else
    verdict=killed
    failed=$(grep -m1 -E '\*\*\*Failed|\*\*\*Timeout|\(Failed\)|\(Timeout\)|Exception' "$scratch/mutant-test.log" |
      sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/')
  fi
  # Put the file back and mark it changed, so that the next build
  # recompiles what the mutant touched and nothing more.
  cp -p "$pristine" "$target"
  touch "$target"
  [ -f "$scratch/mutant-test.log" ] && mv "$scratch/mutant-test.log" "$scratch/logs/$number.log"
  seconds=$(($(date +%s) - start))
  case $verdict in
  killed) killed=$((killed + 1)) ;;
  survived) survived=$((survived + 1)) ;;
  no-build) nobuild=$((nobuild + 1)) ;;
  *) other=$((other + 1)) ;;
  esac
  printf '%s\t%ss\t%s %s %s%s\n' "$verdict" "$seconds" "$file" "$line" "$command" \
    "${failed:+	(first failure: $failed)}" | tee -a "$results"
  failed=
done <"$list"

changing=$((killed + survived))
printf 'killed %d, survived %d, no-build %d, not-applied %d' \
  "$killed" "$survived" "$nobuild" "$other" | tee -a "$results"
[ "$changing" -gt 0 ] &&
  awk -v k="$killed" -v n="$changing" 'BEGIN { printf "; kill rate %.1f %%", 100 * k / n }' |
  tee -a "$results"
echo | tee -a "$results"

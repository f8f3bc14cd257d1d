#!/usr/bin/env bash
# The speed targets, as ratios to a floor run in the same rounds:
#
#   bench/targets.sh [--quick] [--rounds=N] [--old=VORKA]
#
# Each input is run by vorka and by the three-stage floor copier
# (vorka_copier3) taking turns, round after round, pinned to two cores
# (taskset -c 0,1) as many laptops and CI runners have; each round gives a
# ratio, and the median and the spread (least to most) of the rounds are
# printed. Inputs vary the indents (spaces, TABs), the line ends (LF, CR
# LF), the share of directive lines and the nesting. Then:
#   - for each input, how much larger vorka's output is than its source, and
#     the floor copier given that output as its source against the floor on
#     the source itself: what moving as many bytes as vorka writes costs the
#     floor, a bound on the ratio for inputs that expand into much more;
#   - 2,000 lines, the whole process (temporary file and rename included)
#     against cat;
#   - peak RSS over every vorka run;
#   - the realistic source on all cores against the floor;
#   - user-space instructions per input byte (callgrind, one thread), of
#     vorka and of the one-thread floor copier (vorka_copier), on smaller
#     inputs of the same kinds.
# --old=VORKA adds a column: the same ratio for another vorka build (the
# start of a piece of work), run in the same rounds.
# The machine's other load moves wall times: the ratios of interleaved rounds
# and the instruction counts are the figures to trust.
set -euo pipefail

quick=0
rounds=7
old=
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    --old=*) old=$(realpath "${arg#--old=}") ;;
    *)
      echo "usage: $0 [--quick] [--rounds=N] [--old=VORKA]" >&2
      exit 2
      ;;
  esac
done

# shellcheck source=bench/build.sh
. "$(dirname "$0")/build.sh"
bench_build targets vorka vorka_gen vorka_copier vorka_copier3 vorka_runner
vorka=$build/vorka
gen=$build/bench/vorka_gen
copier=$build/bench/vorka_copier
copier3=$build/bench/vorka_copier3
runner=$build/bench/vorka_runner
pin=("$(command -v taskset)" -c "0,1")
MB=1000000
scale=1
[ $quick = 1 ] && scale=10

# name kind size [generator options]
inputs=(
  "realistic-spaces spaces $((200 * MB / scale))"
  "realistic-tabs real $((200 * MB / scale))"
  "realistic-tabs-crlf real $((200 * MB / scale)) crlf"
  "dense-57% dense $((100 * MB / scale))"
  "dense-57%-crlf dense $((100 * MB / scale)) crlf 1"
  "dense-95% dense $((100 * MB / scale)) directives=95 depth=16 4"
  "deep-100000 deep $((16 * MB / scale))"
)

maxRss=0
# One timed run: "ns rss" on standard output. Each starts with the outputs
# of earlier runs removed and written back.
timed() {
  local out=$1
  shift
  rm -f "$work"/*.ASM "$work/copy3.out"
  sync
  timeout 900 "$runner" 1 "$work/empty" "$work/$out.stdout" "$work/$out.stderr" "$@"
}
: >"$work/empty"

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'; }
noteRss() { if [ "$1" -gt "$maxRss" ]; then maxRss=$1; fi; }

# Rounds of `a` against `b` (commands after the names), in turns, the order
# changing each round; prints the ratios a/b, one a line, into $work/$3.
ratioRounds() {
  local name=$1 file=$2 r ta tb ra
  shift 2
  local countRss=1
  if [ "$1" = --floor ]; then
    countRss=0
    shift
  fi
  local -a a b
  local split
  for ((split = 1; split <= $#; ++split)); do [ "${!split}" = "--" ] && break; done
  a=("${@:1:split-1}")
  b=("${@:split+1}")
  timed "$name" "${a[@]}" >"$work/warm.times" # warms the page cache, not counted
  : >"$work/$file"
  for ((r = 0; r < rounds; ++r)); do
    if ((r % 2 == 0)); then
      read -r ta ra < <(timed "$name" "${a[@]}")
      read -r tb _ < <(timed "$name" "${b[@]}")
    else
      read -r tb _ < <(timed "$name" "${b[@]}")
      read -r ta ra < <(timed "$name" "${a[@]}")
    fi
    [ $countRss = 0 ] || noteRss "$ra" # a is vorka unless --floor
    awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/$file"
  done
}

echo "vorka targets, $(nproc) cores, $rounds interleaved rounds each ($(date -u +%Y-%m-%d))"
echo
echo "Pinned to two cores, against vorka_copier3 on the same two cores:"
echo
header="| input | MB | vorka / floor (median) | spread | output / source | floor on the output / floor |"
rule="|---|---|---|---|---|---|"
[ -n "$old" ] && header+=" old / floor | spread |" && rule+="---|---|"
echo "$header"
echo "$rule"
for line in "${inputs[@]}"; do
  read -r name kind size options <<<"$line"
  # shellcheck disable=SC2086
  "$gen" "$kind" "$size" "$work/$name.A" $options
  mb=$(awk -v b="$(stat -c %s "$work/$name.A")" 'BEGIN { printf "%.0f", b / 1e6 }')
  ratioRounds "$name" new "${pin[@]}" "$vorka" -q "$work/$name" -- \
    "${pin[@]}" "$copier3" "$work/$name.A" "$work/copy3.out"
  # The output of the last round, as a source for the floor copier.
  timed "$name" "$vorka" -q "$work/$name" >"$work/last.times"
  mv "$work/$name.ASM" "$work/$name.out"
  grown=$(awk -v o="$(stat -c %s "$work/$name.out")" -v i="$(stat -c %s "$work/$name.A")" \
    'BEGIN { printf "%.2f", o / i }')
  ratioRounds "$name" outfloor --floor "${pin[@]}" "$copier3" "$work/$name.out" "$work/copy3.out" -- \
    "${pin[@]}" "$copier3" "$work/$name.A" "$work/copy3.out"
  rm -f "$work/$name.out"
  row="| $name | $mb | $(median <"$work/new") | $(spread <"$work/new") | $grown | $(median <"$work/outfloor") |"
  if [ -n "$old" ]; then
    ratioRounds "$name" old "${pin[@]}" "$old" --threads=0 -q "$work/$name" -- \
      "${pin[@]}" "$copier3" "$work/$name.A" "$work/copy3.out"
    row+=" $(median <"$work/old") | $(spread <"$work/old") |"
  fi
  echo "$row"
  # The realistic TAB source stays for the all-cores figures below.
  [ "$name" = realistic-tabs ] || rm -f "$work/$name.A"
done

# 2,000 lines, the whole process against cat, ten runs a turn.
"$gen" lines 2000 "$work/small.A"
: >"$work/small"
for ((r = 0; r < rounds; ++r)); do
  tv=0 tc=0
  for ((i = 0; i < 10; ++i)); do
    read -r t rs < <(timed small "${pin[@]}" "$vorka" -q "$work/small")
    noteRss "$rs"
    tv=$((tv + t))
    read -r t _ < <(timed cat "${pin[@]}" "$(command -v cat)" "$work/small.A")
    tc=$((tc + t))
  done
  awk -v a="$tv" -v b="$tc" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/small"
done
echo "| 2,000 lines, whole process, against cat | $(($(stat -c %s "$work/small.A") / 1000)) kB |" \
  "$(median <"$work/small") | $(spread <"$work/small") |"
echo
echo "Peak RSS of vorka over these runs: $(awk -v k="$maxRss" 'BEGIN { printf "%.1f", k / 1024 }') MiB"

echo
echo "realistic-tabs on all $(nproc) cores:"
real=$work/realistic-tabs
ratioRounds realistic-tabs all "$vorka" -q "$real" -- "$copier3" "$real.A" "$work/copy3.out"
echo "  vorka / floor: $(median <"$work/all") ($(spread <"$work/all"))"
rm -f "$real.A"

if ! command -v valgrind >/dev/null; then
  echo
  echo "(valgrind is not installed: no instruction counts)"
  exit 0
fi
echo
echo "User-space instructions per input byte (callgrind, one thread):"
echo
if [ -n "$old" ]; then
  echo "| input | vorka | old | floor copier |"
  echo "|---|---|---|---|"
else
  echo "| input | vorka | floor copier |"
  echo "|---|---|---|"
fi
# The instructions callgrind counted in a run.
instructions() {
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" \
    >"$work/cg.stdout" 2>"$work/cg.stderr")
  awk '/^summary:/ { print $2 }' "$work/cg.out"
}
for line in "${inputs[@]}"; do
  read -r name kind size options <<<"$line"
  size=$((size / 10))
  # shellcheck disable=SC2086
  "$gen" "$kind" "$size" "$work/$name.A" $options
  bytes=$(stat -c %s "$work/$name.A")
  iv=$(instructions "$vorka" -q "$name")
  io=
  # --threads=0: an old build may start threads of its own.
  [ -n "$old" ] && io=$(instructions "$old" --threads=0 -q "$name")
  ic=$(instructions "$copier" "$work/$name.A" "$work/copy.out")
  awk -v n="$name" -v b="$bytes" -v v="$iv" -v o="$io" -v c="$ic" \
    'BEGIN { printf "| %s (%.0f MB) | %.2f |", n, b / 1e6, v / b
      if (o != "") printf " %.2f |", o / b
      printf " %.2f |\n", c / b }'
  rm -f "$work/$name.A" "$work/$name.ASM" "$work/copy.out"
done

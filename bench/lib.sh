# Helpers for benchmark rows; sourced by bench/run.sh.

bench_input() {  # NAME COMMAND... : generate $BENCH_DATA/NAME once
  local name=$1
  shift
  [[ -s $BENCH_DATA/$name ]] || "$@" >"$BENCH_DATA/$name.tmp" && mv -f "$BENCH_DATA/$name.tmp" "$BENCH_DATA/$name" 2>/dev/null || true
}

# Prints "seconds peak_kib" of one run of COMMAND with INPUT on standard input.
_bench_once() {  # INPUT COMMAND
  local report=$BENCH_DATA/.time
  /usr/bin/time -o "$report" -f '%e %M' bash -c "$2" <"$1" >"$BENCH_DATA/.out" 2>/dev/null || true
  tail -n 1 "$report"
}

_median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

bench_header() {
  printf '%-44s %9s %9s %7s %10s %10s %9s\n' "row" "ours s" "anchor s" "ratio" "ours MiB" "anchor MiB" "input MiB"
}

# True when BENCH_ONLY (a regular expression) is unset or matches NAME.
row_selected() {  # NAME
  [[ -z ${BENCH_ONLY:-} || $1 =~ $BENCH_ONLY ]]
}

row() {  # NAME INPUT OURS ANCHOR
  local name=$1 input=$2 ours=$3 anchor=$4
  row_selected "$name" || return 0
  # A machine without the anchor's program still runs every other row. The
  # program is the first word that is no variable setting (LC_ALL=C sort).
  local program word words
  read -ra words <<<"$anchor"
  for word in "${words[@]}"; do
    program=$word
    [[ $word == *=* ]] || break
  done
  if ! command -v "$program" >/dev/null; then
    printf '%-44s (skipped: the anchor %s is missing)\n' "$name" "${program##*/}"
    return 0
  fi
  local oursTimes=() anchorTimes=() oursMem=0 anchorMem=0 t m i
  for ((i = 0; i < BENCH_RUNS; i++)); do
    read -r t m < <(_bench_once "$input" "$ours")
    oursTimes+=("$t"); ((m > oursMem)) && oursMem=$m
    read -r t m < <(_bench_once "$input" "$anchor")
    anchorTimes+=("$t"); ((m > anchorMem)) && anchorMem=$m
  done
  local oursMedian anchorMedian
  oursMedian=$(printf '%s\n' "${oursTimes[@]}" | _median)
  anchorMedian=$(printf '%s\n' "${anchorTimes[@]}" | _median)
  local size
  size=$(stat -c %s "$input")
  awk -v n="$name" -v o="$oursMedian" -v a="$anchorMedian" -v om="$oursMem" -v am="$anchorMem" -v s="$size" 'BEGIN {
    ratio = (a > 0) ? o / a : 0
    printf "%-44s %9.3f %9.3f %7.2f %10.1f %10.1f %9.1f\n", n, o, a, ratio, om / 1024, am / 1024, s / 1048576
  }'
}

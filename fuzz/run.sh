#!/usr/bin/env bash
# Builds the fuzz harnesses with clang 16 (libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for a while, several at once.
#
#   fuzz/run.sh [target...]        every target when none is named
#
# Settings (environment):
#   FUZZ_SECONDS   how long each target runs (60)
#   FUZZ_JOBS      targets running at once (the number of cores)
#   FUZZ_BUILD     the build directory (build-fuzz)
#   FUZZ_LOGS      where each target's log goes (FUZZ_BUILD/logs)
#   FUZZ_KEEP_GOING=1  keep fuzzing past a finding (libFuzzer's fork mode),
#                  for long campaigns that should collect several
#   FUZZ_TIMEOUT   seconds one input may take before it counts as a hang (10)
#   FUZZ_RSS_MB    memory one target may use, and the largest single
#                  allocation (2048)
#
# Prints one line per target with its executions and findings. A finding's
# reproducer stays in FUZZ_BUILD/findings/<target>/; replay it with
#   FUZZ_BUILD/bin/fuzz_<target> FUZZ_BUILD/findings/<target>/<file>
# The corpus each target grows is kept in FUZZ_BUILD/corpus/<target>/ and
# reused by the next run; the seeds in fuzz/corpus/ are only read, and so
# are the mutation dictionaries in fuzz/dict/.
# Exits 1 when any target found something or could not run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build=${FUZZ_BUILD:-build-fuzz}
logs=${FUZZ_LOGS:-$build/logs}
timeout=${FUZZ_TIMEOUT:-10}
rss=${FUZZ_RSS_MB:-2048}

all_targets=(json_compact json_format json_to_yaml yaml_to_json jwt_decode base64_decode unquote
             template_each_line keep_substring_matching tesk_eval csv_reader bridge_json
             url html_unescape json_string hex_base64url unix_time
             json_document csv_to_json replace_lines xml_format natural_order)
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "unknown fuzz target: $t" >&2; exit 2; }
done

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
if [[ ! -f $build/build.ninja ]]; then
  # -O1 keeps asserts (no NDEBUG) and still fuzzes at a useful speed.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DSCRIVLET_FUZZ=ON -DSCRIVLET_SANITIZE=ON -DSCRIVLET_DESKTOP=OFF \
    -DSCRIVLET_LAYERS="text;transforms;tesk;template;processors"
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p "$logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
symbolizer=$(command -v llvm-symbolizer-16 || true)
[[ -n $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=$symbolizer

keep_going=()
[[ ${FUZZ_KEEP_GOING:-0} == 1 ]] && keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

start_mark=$(mktemp)
trap 'rm -f "$start_mark"' EXIT

run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  local dict=()
  [[ -f fuzz/dict/$t.dict ]] && dict=(-dict="fuzz/dict/$t.dict")
  "$build/bin/fuzz_$t" "${keep_going[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout" \
    -rss_limit_mb="$rss" -malloc_limit_mb="$rss" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "fuzz/corpus/$t" \
    >"$logs/$t.log" 2>&1
  echo $? >"$logs/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait || true

# The executions come from the final statistics, or, in fork mode, from
# the last progress line.
executions() {
  local log=$1 n
  n=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  [[ -n $n ]] || n=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  echo "${n:-0}"
}

status=0
for t in "${targets[@]}"; do
  log=$logs/$t.log
  found=$(find "$build/findings/$t" -type f -newer "$start_mark" | sort)
  count=$(grep -c . <<<"$found" || true)
  rc=$(cat "$logs/$t.rc" 2>/dev/null || echo 1)
  line="$t: $(executions "$log") executions in ${seconds}s, $count findings"
  if ((count > 0)); then
    status=1
    line+=" ($(tr '\n' ' ' <<<"$found" | sed 's/ $//'))"
  elif [[ $rc != 0 ]]; then
    status=1
    line+=", but the fuzzer exited with $rc (see $log)"
  fi
  echo "$line"
done
exit $status

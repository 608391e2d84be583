#!/usr/bin/env bash
# Desktop rows of the benchmarks, in the columns of bench/lib.sh:
#   start-up   process start until the page is ready (editor up, stored
#              buffer loaded) vs a bare WebKitGTK window loading an empty page
#   idle memory  resident memory of the program and all its processes (the
#              web and network processes) at idle vs the bare window
#   round trip   upper-case on a 10 MB buffer from the palette through the
#              real bridge (page to back end to page, applied to the editor)
#              vs the processing alone (scrivlet-cli on the same text)
#   large start  start to ready with a 50 MB stored buffer vs the bare window
#              loading the same text into a plain textarea
#   large paint  start to the first frame of the page vs start to ready, with
#              the 50 MB buffer: below 1 when the window paints before the
#              buffer is in
#   large memory peak resident memory of all processes with the 50 MB buffer
#              loaded vs the bare window's textarea holding it
#   typing, back-end memory  see typing_section.sh
# Each figure is the median of BENCH_RUNS runs (default 5), the two sides
# alternating. Everything runs in one virtual display.
#
# Usage: bench/desktop/desktop_bench.sh BUILD_DIR [--header]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${SCRIVLET_BENCH_INNER:-} ]]; then
  for tool in xvfb-run xdotool cc pkg-config; do
    command -v "$tool" >/dev/null || { echo "desktop bench: $tool is missing" >&2; exit 1; }
  done
  SCRIVLET_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

build=$(cd "${1:?usage: $0 BUILD_DIR [--header]}" && pwd)
runs=${BENCH_RUNS:-5}
scrivlet=$build/bin/scrivlet
cli=$build/bin/scrivlet-cli
data=$build/bench-data
bare=$build/bench-bin/bare-webview
mkdir -p "$data" "$build/bench-bin"
[[ -x $scrivlet && -x $cli ]] || { echo "desktop bench: build scrivlet and scrivlet-cli first" >&2; exit 1; }

source_c=$here/../anchors/bare-webview/bare_webview.c
if [[ ! -x $bare || $source_c -nt $bare ]]; then
  # shellcheck disable=SC2046
  cc -O2 -o "$bare" "$source_c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi

work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && stop_tree "$pid"
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

descendants() {  # PID: the process and all its descendants
  local all=("$1") i=0
  while ((i < ${#all[@]})); do
    # shellcheck disable=SC2207
    [[ -n ${all[i]} ]] && all+=($(pgrep -P "${all[i]}" || true))
    i=$((i + 1))
  done
  echo "${all[@]}"
}

rss_kib() {  # PID [FIELD]: resident memory (VmRSS, or VmHWM: the peak) of the process tree, KiB
  local total=0 p kib
  for p in $(descendants "$1"); do
    kib=$(awk -v f="${2:-VmRSS}:" '$1 == f {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

stop_tree() {  # PID
  local procs
  procs=$(descendants "$1")
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  # The web processes end when their parent is gone; make sure they have.
  for p in $procs; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
  done
}

wait_trace() {  # FILE PATTERN COUNT: prints the time of the COUNT-th matching line
  local deadline=$((SECONDS + 120)) line
  while ((SECONDS < deadline)); do
    line=$(grep -E "$2" "$1" 2>/dev/null | sed -n "${3}p" || true)
    [[ -n $line ]] && { echo "${line%% *}"; return 0; }
    sleep 0.02
  done
  echo "desktop bench: timed out waiting for $2 in $1" >&2
  return 1
}

# Starts one side with a fresh HOME; sets pid, and ready_ms to the time
# from start until its page was ready.
start_ours() {  # HOME
  local home=$1 t0
  mkdir -p "$home"
  t0=$(now_ms)
  env -u XDG_CONFIG_HOME HOME="$home" SCRIVLET_TRACE_FILE="$home/trace" "$scrivlet" >/dev/null 2>&1 &
  pid=$!
  ready_ms=$(($(wait_trace "$home/trace" ' LoadCurrentBuffer ok$' 1) - t0))
  painted_ms=$(($(wait_trace "$home/trace" ' painted ok$' 1) - t0))
}

start_bare() {  # HOME [TEXT_FILE]
  local home=$1 t0
  mkdir -p "$home"
  t0=$(now_ms)
  env HOME="$home" BARE_WEBVIEW_TRACE_FILE="$home/trace" "$bare" ${2:+"$2"} >/dev/null 2>&1 &
  pid=$!
  ready_ms=$(($(wait_trace "$home/trace" ' ready$' 1) - t0))
}

row_line() {  # NAME OURS_S ANCHOR_S RATIO OURS_MIB ANCHOR_MIB INPUT_MIB
  printf '%-44s %9s %9s %7s %10s %10s %9s\n' "$@"
}

if [[ ${2:-} == --header ]]; then
  row_line "row" "ours s" "anchor s" "ratio" "ours MiB" "anchor MiB" "input MiB"
fi

seconds() { awk -v x="$1" 'BEGIN{printf "%.3f", x/1000}'; }
mib() { awk -v x="$1" 'BEGIN{printf "%.1f", x/1024}'; }
ratio() { awk -v o="$1" -v a="$2" 'BEGIN{printf "%.2f", o/a}'; }

# The stored buffers of the large rows: 10 MB of mixed lines, and five of
# them.
buffer=$data/desktop-10mb.txt
if [[ ! -s $buffer ]]; then
  python3 "$here/../gen_lines.py" 260000 | head -c 10485760 | sed '$d' >"$buffer.tmp"
  mv "$buffer.tmp" "$buffer"
fi
large=$data/desktop-50mb.txt
if [[ ! -s $large ]]; then
  for _ in 1 2 3 4 5; do cat "$buffer"; done >"$large.tmp"
  mv "$large.tmp" "$large"
fi

# BENCH_DESKTOP_ONLY=NAME[,NAME...]: only those sections (start-up,
# round-trip, large, typing); all of them by default.
wanted() {
  [[ -z ${BENCH_DESKTOP_ONLY:-} || ,$BENCH_DESKTOP_ONLY, == *,$1,* ]]
}

# --- Start-up and idle memory -----------------------------------------------
start_up_section() {
  ours_ready=() bare_ready=() ours_mem=() bare_mem=()
  for ((i = 0; i < runs; i++)); do
    start_ours "$work/ours-$i"
    ours_ready+=("$ready_ms")
    sleep 2  # idle: the page has settled and its first autosave tick passed
    ours_mem+=("$(rss_kib "$pid")")
    stop_tree "$pid"
    pid=
    start_bare "$work/bare-$i"
    bare_ready+=("$ready_ms")
    sleep 2
    bare_mem+=("$(rss_kib "$pid")")
    stop_tree "$pid"
    pid=
  done
  o=$(printf '%s\n' "${ours_ready[@]}" | median)
  a=$(printf '%s\n' "${bare_ready[@]}" | median)
  row_line "desktop start to ready vs bare WebKitGTK" "$(awk -v x="$o" 'BEGIN{printf "%.3f", x/1000}')" \
    "$(awk -v x="$a" 'BEGIN{printf "%.3f", x/1000}')" "$(awk -v o="$o" -v a="$a" 'BEGIN{printf "%.2f", o/a}')" - - -
  o=$(printf '%s\n' "${ours_mem[@]}" | median)
  a=$(printf '%s\n' "${bare_mem[@]}" | median)
  row_line "desktop idle memory (all processes) vs bare" - - "$(awk -v o="$o" -v a="$a" 'BEGIN{printf "%.2f", o/a}')" \
    "$(awk -v x="$o" 'BEGIN{printf "%.1f", x/1024}')" "$(awk -v x="$a" 'BEGIN{printf "%.1f", x/1024}')" -
}

# --- Round trip of upper-case on 10 MB ------------------------------------------
round_trip_section() {
  home=$work/roundtrip
  mkdir -p "$home/.config/dev.scrivlet.scrivlet"
  cp "$buffer" "$home/.config/dev.scrivlet.scrivlet/00.buffer"
  start_ours "$home"
  window=$(xdotool search --sync --onlyvisible --name '^Scrivlet$' | head -n 1)
  xdotool mousemove --window "$window" 400 300
  sleep 1
  # Runs a processor from the palette; prints the milliseconds from the
  # Return key until the page has applied the response, then waits for the
  # save that follows every command.
  run_command() {  # QUERY
    local saves responses t0 t1
    saves=$(grep -cE ' Save(CurrentBuffer|BufferChanges) ok$' "$home/trace" || true)
    responses=$(grep -c ' process-text-response ok$' "$home/trace" || true)
    xdotool key ctrl+p
    sleep 0.5
    xdotool type --delay 20 "$1"
    sleep 0.5
    t0=$(now_ms)
    xdotool key Return
    t1=$(wait_trace "$home/trace" ' process-text-response ok$' $((responses + 1)))
    wait_trace "$home/trace" ' Save(CurrentBuffer|BufferChanges) ok$' $((saves + 1)) >/dev/null
    sleep 0.3
    echo $((t1 - t0))
  }
  trips=()
  for ((i = 1; i <= runs; i++)); do
    # Lower first, so that every upper-case run changes the whole buffer.
    run_command "to lower" >/dev/null
    trips+=("$(run_command "to upper")")
  done
  stop_tree "$pid"
  pid=
  if [[ $(head -c 4096 "$home/.config/dev.scrivlet.scrivlet/00.buffer") != $(head -c 4096 "$buffer" | "$cli" run upper-case) ]]; then
    echo "desktop bench: the saved buffer is not the upper-cased input" >&2
  fi
  alone=()
  for ((i = 0; i < runs; i++)); do
    t0=$(now_ms)
    "$cli" run upper-case <"$buffer" >/dev/null
    alone+=($(($(now_ms) - t0)))
  done
  o=$(printf '%s\n' "${trips[@]}" | median)
  a=$(printf '%s\n' "${alone[@]}" | median)
  row_line "desktop upper-case 10 MB round trip vs CLI" "$(awk -v x="$o" 'BEGIN{printf "%.3f", x/1000}')" \
    "$(awk -v x="$a" 'BEGIN{printf "%.3f", x/1000}')" "$(awk -v o="$o" -v a="$a" 'BEGIN{printf "%.2f", o/a}')" - - \
    "$(awk -v s="$(stat -c %s "$buffer")" 'BEGIN{printf "%.1f", s/1048576}')"
}

# --- Start-up with a 50 MB stored buffer -----------------------------------------
large_section() {
  large_ready=() large_painted=() bare_ready=() ours_peak=() bare_peak=()
  for ((i = 0; i < runs; i++)); do
    home=$work/large-$i
    mkdir -p "$home/.config/dev.scrivlet.scrivlet"
    cp "$large" "$home/.config/dev.scrivlet.scrivlet/00.buffer"
    start_ours "$home"
    large_ready+=("$ready_ms")
    large_painted+=("$painted_ms")
    sleep 2  # the first autosave tick has passed
    ours_peak+=("$(rss_kib "$pid" VmHWM)")
    stop_tree "$pid"
    pid=
    start_bare "$work/large-bare-$i" "$large"
    bare_ready+=("$ready_ms")
    sleep 2
    bare_peak+=("$(rss_kib "$pid" VmHWM)")
    stop_tree "$pid"
    pid=
  done
  input_mib=$(awk -v s="$(stat -c %s "$large")" 'BEGIN{printf "%.1f", s/1048576}')
  o=$(printf '%s\n' "${large_ready[@]}" | median)
  a=$(printf '%s\n' "${bare_ready[@]}" | median)
  row_line "desktop start to ready, 50 MB vs textarea" "$(seconds "$o")" "$(seconds "$a")" "$(ratio "$o" "$a")" - - "$input_mib"
  p=$(printf '%s\n' "${large_painted[@]}" | median)
  row_line "desktop 50 MB: first paint vs ready" "$(seconds "$p")" "$(seconds "$o")" "$(ratio "$p" "$o")" - - "$input_mib"
  o=$(printf '%s\n' "${ours_peak[@]}" | median)
  a=$(printf '%s\n' "${bare_peak[@]}" | median)
  row_line "desktop peak memory, 50 MB vs textarea" - - "$(ratio "$o" "$a")" "$(mib "$o")" "$(mib "$a")" "$input_mib"
}

if wanted start-up; then start_up_section; fi
if wanted round-trip; then round_trip_section; fi
if wanted large; then large_section; fi
# The typing rows and the back end's memory after large work.
if wanted typing; then source "$here/typing_section.sh"; fi

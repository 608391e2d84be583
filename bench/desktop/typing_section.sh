# Desktop rows on typing in a large buffer and on the back end's memory;
# sourced by desktop_bench.sh, whose helpers it uses.
#
#   typing 50 MB   key press to paint with a 50 MB stored buffer, the
#              autosaver running (a save each second of typing): the median
#              and the worst of 50 presses, 100 to 150 ms apart, with the
#              cursor at the start, in the middle and at the end, against
#              the targets of 16 ms (one frame) and 50 ms. A press's time
#              runs from the moment key_presses sends it to the X server
#              until the page reports the change painted: with
#              SCRIVLET_TRACE_FILE set, the page adds a line
#              "<ms> painted <n> ok" with its own clock once the animation
#              frame after changes of the document has been rendered, n
#              counting the changes shown so far. The k-th press is painted
#              at the first line whose count reaches it. The CPU time of all
#              the program's processes over the presses is printed too.
#   typing, bare textarea  the same presses, timed the same way, in the
#              bare window's textarea holding the first 60 lines of that
#              text (more than the window shows), at its start: the web
#              view's own time to show a key on this machine, the floor
#              under the rows above.
#   back-end memory  resident memory of the back-end process alone after a
#              command on a 20 MB buffer (upper-case from the palette) and a
#              few saves of typing, against the same process at idle with an
#              empty buffer.

presser=$build/bench-bin/key-presses
if [[ ! -x $presser || $here/key_presses.c -nt $presser ]]; then
  # shellcheck disable=SC2046
  cc -O2 -o "$presser" "$here/key_presses.c" $(pkg-config --cflags --libs x11 xtst)
fi

cpu_ticks() {  # PID: user and system clock ticks of the whole process tree
  local total=0 p
  for p in $(descendants "$1"); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

presses=${BENCH_PRESSES:-50}
painted_count() {  # the number of changes the page has shown painted
  local n
  n=$(grep -E ' painted [0-9]+ ok$' "$home/trace" | cut -d ' ' -f 3 | sort -n | tail -n 1)
  echo "${n:-0}"
}

# Types the presses into the window that has the focus and times them from
# its page's trace ($home/trace): sets median_ms, worst_ms, and cpu_s, the
# CPU seconds of $pid's process tree over them.
time_presses() {
  local painted ticks deadline latencies
  painted=$(painted_count)
  ticks=$(cpu_ticks "$pid")
  "$presser" "$presses" 100 150 >"$home/presses"
  deadline=$((SECONDS + 120))
  while (($(painted_count) < painted + presses)); do
    ((SECONDS < deadline)) || { echo "desktop bench: $(($(painted_count) - painted)) of $presses presses painted" >&2; exit 1; }
    sleep 0.05
  done
  ticks=$(($(cpu_ticks "$pid") - ticks))
  # Press k: the first painted line whose count reaches painted + k.
  latencies=$(grep -E ' painted [0-9]+ ok$' "$home/trace" | awk -v base="$painted" -v sent="$home/presses" '
    BEGIN { while ((getline t < sent) > 0) press[++n] = t; k = 1 }
    { while (k <= n && $3 >= base + k) { print $1 - press[k]; k++ } }')
  median_ms=$(echo "$latencies" | median)
  worst_ms=$(echo "$latencies" | sort -g | tail -n 1)
  cpu_s=$(awk -v t="$ticks" -v h="$(getconf CLK_TCK)" 'BEGIN{printf "%.2f", t/h}')
}

typing_rows() {  # NAME INPUT_MIB
  row_line "$1: median" "$(seconds "$median_ms")" 0.016 "$(awk -v o="$median_ms" 'BEGIN{printf "%.2f", o/16}')" - - "$2"
  row_line "$1: worst" "$(seconds "$worst_ms")" 0.050 "$(awk -v o="$worst_ms" 'BEGIN{printf "%.2f", o/50}')" - - -
  echo "  ($presses presses took $cpu_s CPU s in all processes)"
}

large_mib=$(awk -v s="$(stat -c %s "$large")" 'BEGIN{printf "%.1f", s/1048576}')
for position in start middle end; do
  home=$work/typing-$position
  mkdir -p "$home/.config/dev.scrivlet.scrivlet"
  cp "$large" "$home/.config/dev.scrivlet.scrivlet/00.buffer"
  start_ours "$home"
  wait_trace "$home/trace" ' trace-paints ok$' 1 >/dev/null
  window=$(xdotool search --sync --onlyvisible --name '^Scrivlet$' | head -n 1)
  xdotool mousemove --window "$window" 400 300
  sleep 1
  case $position in
    end) xdotool key ctrl+End ;;
    middle)
      lines=$(wc -l <"$large")
      xdotool key ctrl+alt+g
      sleep 0.5
      xdotool type --delay 20 "$((lines / 2))"
      xdotool key Return
      ;;
  esac
  sleep 2
  time_presses
  # The typing must reach the disk too: the buffer grows by one byte a press.
  saved=
  for _ in $(seq 100); do
    [[ $(stat -c %s "$home/.config/dev.scrivlet.scrivlet/00.buffer") -eq $(($(stat -c %s "$large") + presses)) ]] &&
      { saved=1; break; }
    sleep 0.1
  done
  [[ -n $saved ]] || echo "desktop bench: the typing at the $position was not saved" >&2
  stop_tree "$pid"
  pid=
  typing_rows "desktop typing 50 MB at $position" "$large_mib"
done

# The same presses in the bare window's textarea holding a window's worth of
# the same text, typed at its start: what the web view itself takes to show
# a key on this machine, whatever the editor does.
screenful=$work/typing-screenful.txt
head -n 60 "$large" >"$screenful"
start_bare "$work/typing-bare" "$screenful"
home=$work/typing-bare
window=$(xdotool search --sync --onlyvisible --name '^bare-webview$' | head -n 1)
xdotool mousemove --window "$window" 400 300
xdotool key ctrl+Home
sleep 2
time_presses
stop_tree "$pid"
pid=
typing_rows "desktop typing, textarea 60 lines" -

# --- Back-end memory after large work -------------------------------------------
backend_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
medium=$data/desktop-20mb.txt
if [[ ! -s $medium ]]; then
  cat "$buffer" "$buffer" >"$medium.tmp"
  mv "$medium.tmp" "$medium"
fi
home=$work/memory-idle
start_ours "$home"
sleep 3
idle_kib=$(backend_kib "$pid")
stop_tree "$pid"
pid=
home=$work/memory-work
mkdir -p "$home/.config/dev.scrivlet.scrivlet"
cp "$medium" "$home/.config/dev.scrivlet.scrivlet/00.buffer"
start_ours "$home"
window=$(xdotool search --sync --onlyvisible --name '^Scrivlet$' | head -n 1)
xdotool mousemove --window "$window" 400 300
sleep 1
saves() { grep -cE ' Save(CurrentBuffer|BufferChanges) ok$' "$home/trace" || true; }
before=$(saves)
xdotool key ctrl+p
sleep 0.5
xdotool type --delay 20 "to upper"
sleep 0.5
xdotool key Return
wait_trace "$home/trace" ' Save(CurrentBuffer|BufferChanges) ok$' $((before + 1)) >/dev/null
xdotool key ctrl+End
before=$(saves)
"$presser" 5 1100 1100 >/dev/null
wait_trace "$home/trace" ' Save(CurrentBuffer|BufferChanges) ok$' $((before + 5)) >/dev/null
sleep 3
work_kib=$(backend_kib "$pid")
stop_tree "$pid"
pid=
row_line "desktop back end after 20 MB work vs idle" - - "$(awk -v o="$work_kib" -v a="$idle_kib" 'BEGIN{printf "%.2f", o/a}')" \
  "$(awk -v x="$work_kib" 'BEGIN{printf "%.1f", x/1024}')" "$(awk -v x="$idle_kib" 'BEGIN{printf "%.1f", x/1024}')" \
  "$(awk -v s="$(stat -c %s "$medium")" 'BEGIN{printf "%.1f", s/1048576}')"

#!/usr/bin/env bash
# End-to-end test of the desktop program: the real binary in a virtual
# display, driven by synthetic key presses, checked through the buffer file
# it saves. Each case runs with its own temporary HOME and leaves a
# screenshot in the artifacts directory.
#
# Usage: run_e2e.sh SCRIVLET SCRIVLET_CLI ARTIFACT_DIR
set -euo pipefail

if [[ -z ${SCRIVLET_E2E_INNER:-} ]]; then
  for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (apt-get install xvfb xdotool imagemagick)" >&2; exit 1; }
  done
  # One virtual display for all cases; the window manager is absent, so the
  # pointer decides which window gets the keys.
  SCRIVLET_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

scrivlet=$(realpath "$1")
cli=$(realpath "$2")
artifacts=$3
mkdir -p "$artifacts"
work=$(mktemp -d)
app_pid=
other_pid=
bus_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [[ -n $other_pid ]] && kill "$other_pid" 2>/dev/null && wait "$other_pid" 2>/dev/null
  [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
skipped=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }

# Options for env(1) when starting the program, such as how it handles
# signals; a case sets them and start_app uses them.
app_env=()

# The session bus the program finds: by default an address where no bus
# listens, so that each case is on its own whatever session runs the test.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus

# Starts the program with a fresh HOME and waits until the page has the
# stored buffer in its editor.
start_app() {  # CASE [STORED_BUFFER_FILE]
  home=$work/$1
  mkdir -p "$home"
  trace=$home/trace
  buffer=$home/.config/dev.scrivlet.scrivlet/00.buffer
  if [[ -n ${2:-} ]]; then
    mkdir -p "$(dirname "$buffer")"
    cp "$2" "$buffer"
  fi
  (cd "$home" && exec env -u XDG_CONFIG_HOME "${app_env[@]}" HOME="$home" SCRIVLET_TRACE_FILE="$trace" "$scrivlet" \
    >"$home/stdout" 2>"$home/stderr") &
  app_pid=$!
  wait_for_trace LoadCurrentBuffer 1 90 || { fail "$1: the page never loaded the buffer"; cat "$home/stderr" >&2; return 1; }
  local window
  window=$(xdotool search --sync --onlyvisible --name '^Scrivlet$' | head -n 1)
  xdotool mousemove --window "$window" 400 300
  sleep 0.3
}

# Waits until the trace holds COUNT successful answers of OPERATION.
wait_for_trace() {  # OPERATION COUNT SECONDS
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    if [[ -f $trace ]] && (($(grep -c " $1 ok$" "$trace" || true) >= $2)); then return 0; fi
    sleep 0.1
  done
  return 1
}

count_trace() { grep -c " $1 ok$" "$trace" 2>/dev/null || true; }

# The operations that save the buffer (whole, or the changes since the last save).
SAVES='Save\(CurrentBuffer\|BufferChanges\)'

stop_app() {
  xdotool key ctrl+q
  local deadline=$((SECONDS + 15))
  while kill -0 "$app_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "$1: Ctrl+Q did not end the program"
    kill "$app_pid"
  fi
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [[ $status -eq 0 ]] || fail "$1: exit status $status after Ctrl+Q"
}

type_lines() {  # LINE...
  local first=1
  for line in "$@"; do
    ((first)) || xdotool key Return
    first=0
    xdotool type --delay 30 "$line"
  done
}

# Opens the palette, types the query and runs the first processor listed.
run_from_palette() {  # QUERY
  xdotool key ctrl+p
  sleep 0.5
  xdotool type --delay 30 "$1"
  sleep 0.3
  xdotool key Return
}

wait_for_save_after() {  # SAVES_BEFORE CASE
  wait_for_trace ProcessText 1 20 && wait_for_trace "$SAVES" $(($1 + 1)) 20 ||
    { fail "$2: no save after the command"; return 1; }
}

# Waits until the saved buffer reads EXPECTED (the page saves within a
# second of a change).
wait_buffer() {  # EXPECTED
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)) && [[ $(cat "$buffer" 2>/dev/null) != "$1" ]]; do sleep 0.1; done
}

check_buffer() {  # CASE EXPECTED
  local actual
  actual=$(cat "$buffer" 2>/dev/null || echo "<no buffer file>")
  if [[ $actual == "$2" ]]; then
    passed=$((passed + 1))
    echo "ok: $1"
  else
    fail "$1: buffer is [$actual], expected [$2]"
  fi
}

# --- Case 1: type lines, sort them from the palette, quit with Ctrl+Q ------
case_sort() {
  start_app sort || return 0
  type_lines "pear" "apple" "banana"
  sleep 0.3
  local saves
  saves=$(count_trace "$SAVES")
  run_from_palette "lines sort a-z"
  wait_for_save_after "$saves" sort || true
  sleep 0.3
  import -window root "$artifacts/sort.png"
  check_buffer sort $'apple\nbanana\npear'
  stop_app sort
}

# --- Quitting right after typing keeps what was typed ----------------------
case_quit_saves() {
  start_app quit-saves || return 0
  type_lines "typed just before quitting"
  stop_app quit-saves
  check_buffer quit-saves "typed just before quitting"
}

# --- Case 2: a prompted processor through the prompt dialog -----------------
case_prompted() {
  local key answer label
  local list
  list=$("$cli" list)
  for key in keep-substring-matching template-each-line; do
    label=$(python3 -c 'import json,sys; print(next((p["label"] for p in json.loads(sys.argv[1]) if p["name"] == sys.argv[2]), ""))' "$list" "$key")
    [[ -n $label ]] && break
  done
  if [[ -z $label ]]; then
    echo "skip: prompted processor (no keep-substring-matching or template-each-line in 'scrivlet-cli list' yet)"
    skipped=$((skipped + 1))
    return 0
  fi
  case $key in
    keep-substring-matching) answer="an" ;;
    template-each-line) answer="<{{.}}>" ;;
  esac
  local expected
  expected=$(printf 'pear\napple\nbanana' | "$cli" run "$key" --answer "$answer")
  start_app prompted || return 0
  type_lines "pear" "apple" "banana"
  sleep 0.3
  local saves
  saves=$(count_trace "$SAVES")
  run_from_palette "$label"
  sleep 0.7  # the prompt dialog opens once the back end asks
  import -window root "$artifacts/prompt-dialog.png"
  xdotool type --delay 30 "$answer"
  sleep 0.6  # the preview follows the last key
  import -window root "$artifacts/prompt-preview.png"
  xdotool key Return
  # The prompted filter answers after ProcessText returned; wait for its save.
  local deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)) && [[ $(cat "$buffer" 2>/dev/null) != "$expected" ]]; do sleep 0.1; done
  import -window root "$artifacts/prompted.png"
  check_buffer "prompted ($key)" "$expected"
  stop_app prompted
}

# --- Case 3: the Edit menu acts on the editor ------------------------------
# The menus are driven from the keyboard (F10 opens the menu bar), so the
# test does not depend on where the theme puts each item.
case_edit_menu() {
  start_app edit-menu || return 0
  type_lines "hello world"
  wait_buffer "hello world"
  xdotool key F10 Right Right Up Return  # Edit > Select All (the last item)
  sleep 0.3
  xdotool key F10 Right Right Up Up Return  # Edit > Delete
  wait_buffer ""
  check_buffer "edit menu: select all, delete" ""
  xdotool key F10 Right Right Down Return  # Edit > Undo (the first item)
  wait_buffer "hello world"
  import -window root "$artifacts/edit-menu.png"
  check_buffer "edit menu: undo" "hello world"
  stop_app edit-menu
}

# --- Case 4: a restored buffer, with bytes that are not text --------------
# The stored buffer reaches the editor at start; a NUL byte survives the
# trip, a byte that is not UTF-8 comes back as U+FFFD, and the stored file
# as it was is kept aside before the first save.
case_restored_buffer() {
  printf 'zeta \xff\nalpha\0x\nmid' >"$work/stored"
  printf 'alpha\0x\nmid\nzeta \xef\xbf\xbd' >"$work/expected"
  start_app restored "$work/stored" || return 0
  local saves
  saves=$(count_trace "$SAVES")
  run_from_palette "lines sort a-z"
  wait_for_save_after "$saves" restored || true
  import -window root "$artifacts/restored.png"
  if cmp -s "$buffer" "$work/expected"; then
    passed=$((passed + 1))
    echo "ok: restored buffer sorted"
  else
    fail "restored buffer: saved $(od -c "$buffer" | head -n 3)"
  fi
  # The save replaced a byte that is not UTF-8, so the file as it was is
  # kept beside the buffer.
  if cmp -s "$buffer.original" "$work/stored"; then
    passed=$((passed + 1))
    echo "ok: restored buffer's original bytes kept"
  else
    fail "restored buffer: no copy of the original bytes ($(ls "$(dirname "$buffer")"))"
  fi
  stop_app restored
}

# --- Case 5: the store cannot be created -----------------------------------
# A dialog says why (no main window opens); closing it ends the program.
case_store_failure() {
  local home=$work/no-store
  mkdir -p "$home"
  echo "not a directory" >"$home/.config"
  local status=0 pid dialog=
  # As long a wait as for a main window: on a loaded machine the dialog
  # once took more than 20 s to appear.
  (exec env -u XDG_CONFIG_HOME HOME="$home" timeout 90 "$scrivlet" >"$home/stdout" 2>"$home/stderr") &
  pid=$!
  dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '^Scrivlet$' 2>/dev/null | head -n 1) || true
  if [[ -n $dialog ]]; then
    sleep 0.5
    import -window root "$artifacts/store-failure.png"
    xdotool mousemove --window "$dialog" 20 20
    xdotool key Return
  fi
  wait "$pid" || status=$?
  local lines
  lines=$(wc -l <"$home/stderr")
  if [[ -n $dialog && $status -eq 1 && $lines -eq 1 ]] &&
    grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$home/stderr"; then
    passed=$((passed + 1))
    echo "ok: store failure ($(cat "$home/stderr"))"
  else
    fail "store failure: dialog [${dialog:-none}], status $status, $lines line(s) on stderr: $(cat "$home/stderr")"
  fi
}

# --- Ctrl+P then Enter, nothing typed, runs nothing -------------------------
case_palette_enter_trap() {
  start_app palette-trap || return 0
  type_lines "aGVsbG8="
  wait_buffer "aGVsbG8="
  xdotool key ctrl+p
  sleep 0.5
  xdotool key Return
  sleep 0.5
  xdotool key Escape
  sleep 1.2
  if [[ $(count_trace ProcessText) -ne 0 ]]; then fail "palette trap: Enter on an untouched palette ran a command"; fi
  check_buffer "Ctrl+P then Enter runs nothing" "aGVsbG8="
  # A click below the palette closes it, and the next key goes to the editor.
  xdotool key ctrl+p
  sleep 0.5
  xdotool mousemove --window "$(xdotool search --onlyvisible --name '^Scrivlet$' | head -n 1)" 400 520 click 1
  xdotool type --delay 30 "!"
  wait_buffer "aGVsbG8=!"
  check_buffer "a click outside the palette gives the editor the keys" "aGVsbG8=!"
  stop_app palette-trap
}

# --- The palette runs the command whose label reads like the query ---------
case_palette_ranking() {
  start_app palette-ranking || return 0
  type_lines "a: 1"
  wait_buffer "a: 1"
  local saves expected
  saves=$(count_trace "$SAVES")
  expected=$(printf 'a: 1' | "$cli" run convert-yaml-to-json)
  run_from_palette "yaml to json"
  wait_for_save_after "$saves" palette-ranking || true
  wait_buffer "$expected"
  check_buffer '"yaml to json" runs YAML to JSON' "$expected"
  # A failing command shows its error in the status bar, in the error colour.
  run_from_palette "base64 decode"
  sleep 1
  import -window root "$artifacts/status-error.png"
  check_buffer "a failed command leaves the text alone" "$expected"
  stop_app palette-ranking
}

# --- A long Tesk run shows that it runs, and Escape cancels it --------------
case_cancel_tesk() {
  start_app cancel-tesk || return 0
  type_lines "x"
  wait_buffer "x"
  run_from_palette "tesk"
  sleep 0.7
  xdotool type --delay 30 'while 1 { }'
  xdotool key Return
  sleep 1
  import -window root "$artifacts/busy.png"
  xdotool key Escape
  sleep 0.7
  import -window root "$artifacts/cancelled.png"
  # The window still answers: typing lands and is saved.
  xdotool type --delay 30 " more"
  wait_buffer "x more"
  check_buffer "Escape cancels a long Tesk run" "x more"
  stop_app cancel-tesk
}

# --- The window's size is remembered across starts --------------------------
case_window_size() {
  start_app window-size || return 0
  local window
  window=$(xdotool search --onlyvisible --name '^Scrivlet$' | head -n 1)
  xdotool windowsize --sync "$window" 640 480 || true
  sleep 0.5
  stop_app window-size
  (cd "$home" && exec env -u XDG_CONFIG_HOME HOME="$home" SCRIVLET_TRACE_FILE="$trace" "$scrivlet" \
    >"$home/stdout" 2>"$home/stderr") &
  app_pid=$!
  wait_for_trace LoadCurrentBuffer 2 30 || { fail "window size: the second start never loaded"; return 0; }
  window=$(xdotool search --sync --onlyvisible --name '^Scrivlet$' | head -n 1)
  local geometry
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  if [[ $geometry == 640x480 ]]; then
    passed=$((passed + 1))
    echo "ok: the window opens at the size it had"
  else
    fail "window size: reopened at $geometry, expected 640x480 ($(cat "$(dirname "$buffer")/window.json" 2>/dev/null))"
  fi
  xdotool mousemove --window "$window" 300 200
  stop_app window-size
}

# --- Case 6: the window shell cannot run (no display) ----------------------
case_shell_failure() {
  local home=$work/no-display
  mkdir -p "$home"
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME="$home" timeout 30 "$scrivlet" \
    >"$home/stdout" 2>"$home/stderr" || status=$?
  if [[ $status -eq 0 && $(head -n 1 "$home/stderr") == "Error: "* ]]; then
    passed=$((passed + 1))
    echo "ok: shell failure ($(head -n 1 "$home/stderr"))"
  else
    fail "shell failure: status $status, stderr: $(cat "$home/stderr")"
  fi
}

# --- A termination signal saves what was typed, as Quit does ---------------
# The page saves once a second at most. Right after one of those saves has
# stored the first words, the last word is typed and, a tenth of a second
# later, the signal sent: only the save on the way out can store it, and
# only once the last keys, which may still wait in the web view's queue,
# have reached the page. Background jobs of a script start with SIGINT
# ignored, so the program is started with the default handling, as from a
# terminal or the desktop.

# Types WORD after what is stored, sends SIG DELAY seconds after the last
# key and waits for the program to end; sets signal_result to "kept" or
# "lost" (or "stuck" when it did not end).
signal_after_typing() {  # CASE SIG DELAY WORD
  local status
  app_env=(--default-signal=INT)
  start_app "$1" || { app_env=(); signal_result=stuck; return 1; }
  app_env=()
  type_lines "typed just before"
  wait_buffer "typed just before"
  xdotool type --delay 30 "$4"
  sleep "$3"
  kill -s "$2" "$app_pid"
  local deadline=$((SECONDS + 15))
  while kill -0 "$app_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  signal_result=lost
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "$1: SIG$2 did not end the program"
    kill -9 "$app_pid"
    signal_result=stuck
  fi
  status=0
  wait "$app_pid" || status=$?
  app_pid=
  [[ $status -eq 0 ]] || fail "$1: exit status $status after SIG$2"
  # The page hands the signal's quit key back; waiting it out is not the way.
  if grep -q "did not take the keys" "$home/stderr"; then fail "$1: the quit key never came back: $(cat "$home/stderr")"; fi
  [[ $signal_result == stuck || $(cat "$buffer" 2>/dev/null) != "typed just before$4" ]] || signal_result=kept
}

case_signals() {
  local sig
  for sig in TERM INT HUP; do
    signal_after_typing "signal-$sig" "$sig" 0.1 " SIG$sig" || continue
    check_buffer "SIG$sig a tenth of a second after typing saves what was typed" "typed just before SIG$sig"
  done

  # Started with SIGHUP ignored (nohup), the program outlives its terminal.
  app_env=(--ignore-signal=HUP)
  start_app signal-ignored || { app_env=(); return 0; }
  app_env=()
  kill -s HUP "$app_pid"
  sleep 1
  if kill -0 "$app_pid" 2>/dev/null; then
    passed=$((passed + 1))
    echo "ok: an ignored SIGHUP stays ignored"
  else
    fail "signal-ignored: SIGHUP ended a program started with SIGHUP ignored"
  fi
  stop_app signal-ignored
}

# Starts a second copy on the store of the running one, in the background;
# sets second_pid.
start_second() {  # NAME
  (cd "$home" && exec env -u XDG_CONFIG_HOME HOME="$home" "$scrivlet" \
    >"$home/$1.stdout" 2>"$home/$1.stderr") &
  second_pid=$!
}

# Waits for a process to end, at most SECONDS; sets its exit status in
# ended_status, or fails when it did not end.
wait_ended() {  # CASE PID SECONDS
  local deadline=$((SECONDS + $3))
  while kill -0 "$2" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  if kill -0 "$2" 2>/dev/null; then
    fail "$1: the second copy is still running"
    kill -9 "$2"
  fi
  ended_status=0
  wait "$2" || ended_status=$?
}

visible_windows() { xdotool search --onlyvisible --name '^Scrivlet$' 2>/dev/null | wc -l; }

# --- One copy per store, with a session bus: a second start shows the
# running window and ends; a copy on another store is left alone --------
case_single_instance_bus() {
  if ! command -v dbus-daemon >/dev/null; then
    echo "skip: one copy per store with a session bus (no dbus-daemon; scripts/install-deps.sh test installs it)"
    skipped=$((skipped + 1))
    return 0
  fi
  local started
  started=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    { fail "single instance (bus): cannot start a session bus"; return 0; }
  bus_pid=$(sed -n 2p <<<"$started")
  local saved_address=$DBUS_SESSION_BUS_ADDRESS
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$started")

  if start_app single-bus; then
    type_lines "first copy"
    wait_buffer "first copy"
    start_second again
    wait_ended "single instance (bus)" "$second_pid" 20
    # The request reaches the first copy through the bus, shortly after.
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)) && ! grep -q "Another start of Scrivlet: showing this window" "$home/stderr"; do
      sleep 0.1
    done
    if [[ $ended_status -eq 0 && $(visible_windows) -eq 1 ]] &&
      grep -q "Another start of Scrivlet: showing this window" "$home/stderr"; then
      passed=$((passed + 1))
      echo "ok: a second start on one store shows the running window and ends"
    else
      fail "single instance (bus): status $ended_status, $(visible_windows) window(s), first copy's log: $(cat "$home/stderr")"
    fi

    # A copy on another store has its own id, so it opens its own window.
    local other_home=$work/single-bus-other
    mkdir -p "$other_home"
    (cd "$other_home" && exec env -u XDG_CONFIG_HOME HOME="$other_home" SCRIVLET_TRACE_FILE="$other_home/trace" \
      "$scrivlet" >"$other_home/stdout" 2>"$other_home/stderr") &
    other_pid=$!
    deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)) && ! grep -qs " LoadCurrentBuffer ok$" "$other_home/trace"; do sleep 0.1; done
    if [[ $(visible_windows) -eq 2 ]]; then
      passed=$((passed + 1))
      echo "ok: a copy on another store opens its own window"
    else
      fail "single instance (bus): a copy on another store did not open a window of its own"
    fi
    kill -s TERM "$other_pid"
    wait_ended "single instance (bus, other store)" "$other_pid" 15
    other_pid=

    # The first copy still holds the buffer and saves into it.
    xdotool mousemove --window "$(xdotool search --onlyvisible --name '^Scrivlet$' | head -n 1)" 400 300
    sleep 0.3
    xdotool type --delay 30 " still here"
    wait_buffer "first copy still here"
    import -window root "$artifacts/single-instance-bus.png"
    check_buffer "single instance (bus): the first copy keeps the buffer" "first copy still here"
    stop_app single-bus
  fi
  kill "$bus_pid" 2>/dev/null
  bus_pid=
  export DBUS_SESSION_BUS_ADDRESS=$saved_address
}

# --- One copy per store, without a session bus: the store's lock refuses
# the second copy, which says so in a dialog and ends with status 1 -------
case_single_instance_lock() {
  start_app single-lock || return 0
  type_lines "first copy"
  wait_buffer "first copy"
  start_second refused
  local dialog
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --pid "$second_pid" 2>/dev/null | head -n 1) || true
  if [[ -z $dialog ]]; then
    fail "single instance (lock): the second copy showed no dialog: $(cat "$home/refused.stderr")"
    kill "$second_pid" 2>/dev/null
  else
    sleep 0.5
    import -window root "$artifacts/single-instance-refused.png"
    xdotool mousemove --window "$dialog" 20 20
    sleep 0.3
    xdotool key Escape
  fi
  wait_ended "single instance (lock)" "$second_pid" 15
  if [[ $ended_status -eq 1 ]] && grep -q "Scrivlet is already running with this buffer" "$home/refused.stderr"; then
    passed=$((passed + 1))
    echo "ok: a second copy without a bus is refused with a dialog"
  else
    fail "single instance (lock): status $ended_status, stderr: $(cat "$home/refused.stderr")"
  fi
  xdotool mousemove --window "$(xdotool search --onlyvisible --name '^Scrivlet$' | head -n 1)" 400 300
  sleep 0.3
  xdotool type --delay 30 " still here"
  wait_buffer "first copy still here"
  check_buffer "single instance (lock): the first copy keeps the buffer" "first copy still here"
  stop_app single-lock
}

# --- A user command added while the window is open shows in the palette ---
case_user_command() {
  start_app user-command || return 0
  type_lines "pear" "apple" "pear"
  sleep 0.3
  local commands=$home/.config/dev.scrivlet.scrivlet/commands
  # File > Open Commands Folder (the first item) makes the folder; with no
  # file manager here, the status bar says it could not be shown.
  xdotool key F10 Right Down Return
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)) && [[ ! -d $commands ]]; do sleep 0.1; done
  if [[ -d $commands ]]; then
    passed=$((passed + 1))
    echo "ok: Open Commands Folder makes the folder"
  else
    fail "user command: File > Open Commands Folder made no folder"
    mkdir -p "$commands"
  fi
  sleep 0.3
  import -window root "$artifacts/open-commands-folder.png"
  printf '%s\n' '# label: Tidy: Sort, Unique, Join' \
    'cmds:run join-lines-with-commas (cmds:run unique-lines (cmds:run sort-lines-asc .))' >"$commands/tidy.tesk"
  # The folder is looked at every second; the page lists again when told.
  wait_for_trace ListProcessors 2 10 || fail "user command: the page did not list the processors again"
  local saves
  saves=$(count_trace "$SAVES")
  run_from_palette "tidy sort unique"
  wait_for_save_after "$saves" user-command || true
  wait_buffer "apple,pear"
  import -window root "$artifacts/user-command.png"
  check_buffer "user command added while running" "apple,pear"
  stop_app user-command
}

# --- Help > Tesk Reference opens the references in a window of their own ---
# The help window is titled after the document its page shows, so its
# title says that the page rendered it. It is moved aside to leave the main
# window in sight; as it takes the keyboard focus when it opens, each
# window is given the focus before keys are sent to it.
keys_to() {  # WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3"
  xdotool windowfocus --sync "$1"
  sleep 0.3
}

help_windows() {  # [TITLE_REGEX]
  xdotool search --onlyvisible --name "${1:-Scrivlet Help\$}" 2>/dev/null | wc -l
}

case_help() {
  start_app help || return 0
  type_lines "kept"
  wait_buffer "kept"
  local main help
  main=$(xdotool search --onlyvisible --name '^Scrivlet$' | head -n 1)
  xdotool key F10 Right Right Right Right Down Return  # Help > Tesk Reference (the first item)
  help=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tesk Reference .* Scrivlet Help$' 2>/dev/null | head -n 1) || true
  if [[ -z $help ]]; then
    fail "help: Help > Tesk Reference showed no window with the reference: $(cat "$home/stderr")"
    stop_app help
    return 0
  fi
  passed=$((passed + 1))
  echo "ok: Help > Tesk Reference opens the reference in a window of its own"
  xdotool windowmove --sync "$help" 232 24 || true
  keys_to "$help" 300 300
  sleep 0.7
  # The search box has the keys when the help opens.
  xdotool type --delay 40 "iterator"
  xdotool key Return
  sleep 0.7
  import -window root "$artifacts/help-view.png"

  # Help > Commands goes to that reference in the same window.
  keys_to "$main" 100 300
  xdotool key F10 Right Right Right Right Down Down Down Return
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)) && (($(help_windows '^Commands .* Scrivlet Help$') == 0)); do sleep 0.1; done
  if (($(help_windows '^Commands .* Scrivlet Help$') == 1 && $(help_windows) == 1)); then
    passed=$((passed + 1))
    echo "ok: Help > Commands shows the commands in the same help window"
  else
    fail "help: after Help > Commands: $(xdotool search --onlyvisible --name 'Scrivlet Help$' getwindowname %@ 2>/dev/null)"
  fi

  # Ctrl+W closes the help; the main window goes on as before.
  keys_to "$help" 300 300
  xdotool key ctrl+w
  sleep 0.5
  if (($(help_windows) == 0)); then
    passed=$((passed + 1))
    echo "ok: Ctrl+W closes the help window"
  else
    fail "help: Ctrl+W left the help window open"
  fi
  keys_to "$main" 100 300
  xdotool type --delay 30 " still"
  wait_buffer "kept still"
  check_buffer "help: the main window goes on" "kept still"
  if grep -q "refused to open" "$home/stderr"; then fail "help: the help view was refused an address: $(cat "$home/stderr")"; fi
  stop_app help
}

# --- A 10 MB buffer through a command and back ------------------------------
# The stored text travels to the page, through a processor and to the store
# again; every byte must come back, the non-ASCII ones included.
case_large_buffer() {
  local input=$work/large-input.txt expected=$work/large-expected.txt
  python3 - "$input" <<'PY'
import sys
line = 'say "hi" \\ there\tcafé 中文 😀 ǆ ß'
with open(sys.argv[1], "w", encoding="utf-8") as out:
    size, n = 0, 0
    while size < 10 * 1024 * 1024:
        text = f"{n} {line}\n"
        out.write(text)
        size += len(text.encode())
        n += 1
    out.write("last line, no break")
PY
  "$cli" run upper-case <"$input" >"$expected"
  start_app large-buffer "$input" || return 0
  local saves
  saves=$(count_trace SaveCurrentBuffer)
  run_from_palette "to upper"
  wait_for_save_after "$saves" large-buffer || true
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)) && ! cmp -s "$buffer" "$expected"; do sleep 0.2; done
  import -window root "$artifacts/large-buffer.png"
  # Built beside the program, the page's extension hands the output to the
  # page: the page then fetches nothing.
  if [[ -n $(find "$(dirname "$scrivlet")/.." -maxdepth 4 -path '*/lib*/scrivlet/web-extensions/scrivlet-page-extension.so') ]] &&
    (($(count_trace take) > 0)); then
    fail "large buffer: the page fetched the output instead of taking it from its extension"
  fi
  if cmp -s "$buffer" "$expected"; then
    passed=$((passed + 1))
    echo "ok: a 10 MB buffer comes back from upper-case byte for byte"
  else
    fail "large buffer: the saved buffer is not the upper-cased input ($(cmp "$buffer" "$expected" 2>&1 | head -n 1))"
  fi
  stop_app large-buffer
}

# The table of signal trials (SCRIVLET_E2E_SIGNAL_TRIALS=N, N trials for
# each delay and signal): how often the keys typed just before are lost.
if [[ -n ${SCRIVLET_E2E_SIGNAL_TRIALS:-} ]]; then
  for delay in ${SCRIVLET_E2E_SIGNAL_DELAYS:-0.1 0.3 1.0}; do
    for sig in TERM INT HUP; do
      lost=0
      for ((trial = 1; trial <= SCRIVLET_E2E_SIGNAL_TRIALS; trial++)); do
        signal_after_typing "table-$sig-$delay-$trial" "$sig" "$delay" " k${trial}x$RANDOM" || true
        [[ $signal_result == kept ]] || lost=$((lost + 1))
        rm -rf "$home"
      done
      echo "signal table: delay $delay s, SIG$sig: lost $lost/$SCRIVLET_E2E_SIGNAL_TRIALS"
    done
  done
  ((failed == 0))
  exit
fi

# SCRIVLET_E2E_CASES="sort signals" runs only those cases.
for name in ${SCRIVLET_E2E_CASES:-sort help quit_saves large_buffer signals single_instance_bus single_instance_lock prompted edit_menu restored_buffer store_failure shell_failure palette_enter_trap palette_ranking cancel_tesk window_size user_command}; do
  "case_$name"
done

echo "screenshots in $artifacts"
echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))

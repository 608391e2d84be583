#!/usr/bin/env bash
# Drives the tesk runner as a user would: output that cannot be written,
# and Ctrl+C at the interactive prompt (on a pseudo-terminal).
set -u
tesk=$1
failures=0

check() {  # name expected actual
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

out=$("$tesk" -e 'echo a; add 1 2'; echo "[$?]")
check "echo and the value reach standard output" $'a\n3\n[0]' "$out"

# The help: what the runner does, its options and where the reference is.
out=$("$tesk" --help; echo "[$?]")
for part in "Usage: tesk [-e SCRIPT | FILE]" "--list-commands" ":help NAME" "Exit status:" \
  "docs/tesk.md in the source, /usr/share/doc/scrivlet/tesk.md when installed" "[0]"; do
  check "--help says $part" "yes" "$([[ "$out" == *"$part"* ]] && echo yes || echo no)"
done
check "--help names the modules installed" "yes" \
  "$(grep -qE '^The modules installed:( [a-z]+)* strs( [a-z]+)*$' <<<"$out" && echo yes || echo no)"
check "-h is --help" "$("$tesk" --help)" "$("$tesk" -h)"
err=$("$tesk" --nonsense 2>&1; echo "[$?]")
check "an unknown option is a usage error" $'usage: tesk [-e SCRIPT | FILE]; tesk --help explains\n[2]' "$err"

out=$("$tesk" --list-commands; echo "[$?]")
for name in echo '!nil' if try csv:each-record strs:to-upper time:sleep '[0]'; do
  check "--list-commands names $name" "yes" "$(grep -qxF -- "$name" <<<"$out" && echo yes || echo no)"
done

if [[ -w /dev/full ]]; then
  err=$("$tesk" -e 'echo a' 2>&1 >/dev/full; echo "[$?]")
  check "a short output that cannot be written fails the run" $'write error: the output stream failed\n[1]' "$err"

  printf 'echo a\n' >"${TMPDIR:-/tmp}/tesk_test_$$.tesk"
  err=$("$tesk" "${TMPDIR:-/tmp}/tesk_test_$$.tesk" 2>&1 >/dev/full; echo "[$?]")
  rm -f "${TMPDIR:-/tmp}/tesk_test_$$.tesk"
  check "a script file's output that cannot be written fails the run" $'write error: the output stream failed\n[1]' "$err"

  # A long output fails at the echo that meets the error: the loop stops
  # there and does not reach its end.
  err=$("$tesk" -e 'for (seq 1000000) { echo "0123456789012345678901234567890123456789" }; log:puts finished' \
    2>&1 >/dev/full; echo "[$?]")
  check "an echo that cannot write fails where it happens" $'write error: the output stream failed\n[1]' "$err"
fi

# The prompt: a running entry is cancelled by Ctrl+C and the session goes
# on with what it defined; Ctrl+C on a continuation line drops the entry;
# :help shows a command's entry and lists the modules.
if command -v python3 >/dev/null; then
  out=$(python3 - "$tesk" <<'PY' 2>&1
import os, pty, select, sys, termios, time

tesk = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv(tesk, [tesk])

seen = b""

def wait_for(text, timeout=10):
    global seen
    end = time.time() + timeout
    while text not in seen:
        left = end - time.time()
        if left <= 0:
            raise SystemExit("timed out waiting for %r; got %r" % (text, seen))
        r, _, _ = select.select([fd], [], [], left)
        if r:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                raise SystemExit("runner ended while waiting for %r; got %r" % (text, seen))
            if not chunk:
                raise SystemExit("runner ended while waiting for %r; got %r" % (text, seen))
            seen += chunk
    at = seen.index(text) + len(text)
    seen = seen[at:]

def running():
    # The prompt reads lines in raw mode; an entry runs with the terminal
    # back in its usual mode, where Ctrl+C becomes SIGINT.
    return termios.tcgetattr(fd)[3] & termios.ISIG

wait_for(b"tesk> ")
os.write(fd, b"x = 41\r")
wait_for(b"41")
wait_for(b"tesk> ")
os.write(fd, b"while true {}\r")
end = time.time() + 10
while not running():
    if time.time() > end:
        raise SystemExit("the entry never started")
    time.sleep(0.01)
time.sleep(0.1)
os.write(fd, b"\x03")
wait_for(b"context canceled")
wait_for(b"tesk> ")
os.write(fd, b"add $x 1\r")
wait_for(b"42")
wait_for(b"tesk> ")
os.write(fd, b"echo [1\r")
wait_for(b"  ... ")
os.write(fd, b"\x03")
wait_for(b"tesk> ")
os.write(fd, b"add $x 2\r")
wait_for(b"43")
wait_for(b"tesk> ")
os.write(fd, b":help strs:to-upper\r")
wait_for(b"### `strs:to-upper`")
wait_for(b"```output")
wait_for(b"tesk> ")
os.write(fd, b":help\r")
wait_for(b"Module strs:")
wait_for(b"tesk> ")
os.write(fd, b"\x04")
_, status = os.waitpid(pid, 0)
print("exit", os.waitstatus_to_exitcode(status))
PY
  )
  check "Ctrl+C cancels the running entry and keeps the session" "exit 0" "$out"
fi

# The cmds module runs the scratch pad's commands, the user's own (from the
# window's commands folder) among them. Only in a runner built with them.
if "$tesk" -e 'cmds:list' >/dev/null 2>&1; then
  config=$(mktemp -d)
  mkdir -p "$config/dev.scrivlet.scrivlet/commands"
  printf '# each-line\nstrs:join [. "!"] ""' >"$config/dev.scrivlet.scrivlet/commands/bang.tesk"
  out=$(XDG_CONFIG_HOME=$config "$tesk" -e 'cmds:run user:bang (cmds:run sort-lines-asc "b\na")'; echo "[$?]")
  check "cmds:run chains built-in and user commands" $'a!\nb!\n[0]' "$out"
  out=$(XDG_CONFIG_HOME=$config "$tesk" -e 'cmds:run unquote x' 2>&1; echo "[$?]")
  check "a failing command fails the script" $'invalid syntax\n[1]' "$out"
  rm -rf "$config"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

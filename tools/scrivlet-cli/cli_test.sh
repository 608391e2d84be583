#!/usr/bin/env bash
# Drives scrivlet-cli as a user would in a pipeline and checks its output,
# its standard error and its exit status.
set -u
cli=$1
failures=0
root=$(cd "$(dirname "$0")/../.." && pwd)
# The user's own commands folder of whoever runs the test must not count.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

check() {  # name expected actual
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

out=$(printf 'b\na\n' | "$cli" run sort-lines-asc; echo "[$?]")
check "filter output is written as is" $'\na\nb[0]' "$out"

out=$(printf 'one\ntwo' | "$cli" run lines; echo "[$?]")
check "analyser writes its message and a line feed" $'Lines = 2\n[0]' "$out"

out=$(printf 'pear\nbanana' | "$cli" run template-each-line --answer '<{{.}}>'; echo "[$?]")
check "--answer answers the prompt" $'<pear>\n<banana>[0]' "$out"

out=$(printf 'x\0y\377' | "$cli" run upper-case | od -An -tx1 | tr -d ' \n')
check "bytes pass through unchanged" "580059ff" "$out"

err=$(printf 'nope' | "$cli" run unquote 2>&1 >/dev/null; echo "[$?]")
check "a failure goes to standard error with status 1" $'Error running filter: invalid syntax\n[1]' "$err"

err=$(printf 'x' | "$cli" run no-such-action 2>&1; echo "[$?]")
[[ "$err" =~ ^[0-9]{4}/[0-9]{2}/[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ Unknown\ filter:\ \[no-such-action\]$'\n'\[2\]$ ]] ||
  check "an unknown action logs and exits 2" "<log line>[2]" "$err"

# Streaming processors: a failure part way leaves the output of the pieces
# before it written, and reports like any other failure. Three megabytes
# of "a" encoded, then a stray byte: its offset counts from the start.
big=$(mktemp)
trap 'rm -f "$big"' EXIT
head -c 3000000 /dev/zero | tr '\0' a | base64 -w0 >"$big"
printf '!' >>"$big"
err=$("$cli" run base64-decode <"$big" 2>&1 >"$big.out"; echo "[$?]")
check "a streaming failure goes to standard error with status 1" \
  $'Error running filter: illegal base64 data at input byte 4000000\n[1]' "$err"
written=$(wc -c <"$big.out")
[[ $written -ge 1000000 && $written -lt 3000000 ]] || check "output before the failure stays written" "1000000..2999999 bytes" "$written"
[[ $(tr -d a <"$big.out" | wc -c) == 0 ]] || check "what was written is the decoded text" "only a" "other bytes"
rm -f "$big.out"

# Sorting and de-duplication read everything, then write in blocks: the
# bytes are the service's, for an output of several blocks, ties, CRLF and
# blank lines included.
lines=$(mktemp)
python3 -c 'import random, sys
r = random.Random(3)
sys.stdout.write("\n".join(r.choice(["", "b\r", "a"]) + str(r.randrange(99999)) * r.randrange(1, 40) for _ in range(60000)))' >"$lines"
for action in sort-lines-asc unique-lines; do
  python3 -c 'import json, sys; t = open(sys.argv[2], newline="").read(); print(json.dumps({"action": sys.argv[1], "input": [{"text": t, "pos": 0, "len": len(t)}]}))' \
    "$action" "$lines" | "$cli" request |
    python3 -c 'import json, sys; sys.stdout.write(json.loads(sys.stdin.readline())["data"]["output"][0]["text"])' >"$lines.whole"
  "$cli" run "$action" <"$lines" >"$lines.out"
  check "$action writes the service's bytes in blocks" "0 $(wc -c <"$lines.whole")" "$(cmp "$lines.whole" "$lines.out" >/dev/null; echo $?) $(wc -c <"$lines.out")"
done
rm -f "$lines" "$lines.whole" "$lines.out"

# A line arriving in pieces through a pipe is still one line.
out=$( (printf 'ab'; sleep 0.2; printf 'c\n\nd') | "$cli" run remove-blank-lines; echo "[$?]")
check "pieces of a pipe join into lines" $'abc\nd[0]' "$out"
out=$(printf 'a\nb' | "$cli" run lines; echo "[$?]")
check "a streaming analyser writes its message and a line feed" $'Lines = 2\n[0]' "$out"
err=$(printf 'a' | "$cli" run keep-substring-matching --answer '(' 2>&1; echo "[$?]")
check "a refused answer fails the streaming run" $'Error running filter: error parsing regexp: missing ): (\n[1]' "$err"

"$cli" run >/dev/null 2>&1
check "missing action is bad usage" 2 $?
"$cli" run upper-case --bogus >/dev/null 2>&1
check "unknown option is bad usage" 2 $?
"$cli" run --help | grep -q 'Usage: scrivlet-cli run'
check "run --help prints its usage" 0 $?

# The palette as the page receives it: one line of JSON, sorted by the
# labels' bytes ("…" after all ASCII), every entry naming its kind, its
# description and its section of the command reference. Its names are the
# keys the command reference documents, no more and no fewer (the
# registry's own test pins them).
out=$("$cli" list; echo "[$?]")
check "list prints one line of JSON and succeeds" "1 [0]" "$(printf '%s\n' "${out%$'\n[0]'}" | wc -l) ${out##*$'\n'}"
problems=$(printf '%s' "${out%$'\n[0]'}" | python3 -c 'import json, re, sys
listing = json.load(sys.stdin)
documented = set(re.findall(r"^Key: `([^`]+)`", open(sys.argv[1], encoding="utf-8").read(), re.M))
problems = []
labels = [p["label"].encode() for p in listing]
if labels != sorted(labels): problems.append("not sorted by label")
names = [p["name"] for p in listing]
if sorted(names) != sorted(documented): problems.append("listed or documented only: %s" % sorted(set(names) ^ documented))
for p in listing:
  if not p["description"]: problems.append(p["name"] + " has no description")
  if not p.get("reference", "").startswith("commands#"): problems.append(p["name"] + " has no reference")
  if p["kind"] not in ("filter", "analyzer", "prompted"): problems.append(p["name"] + " is of kind " + p["kind"])
  if (p["kind"] == "prompted") != p["label"].endswith("\u2026"): problems.append(p["name"] + ": a prompted label ends in an ellipsis, only that")
print("; ".join(problems))' "$root/docs/commands.md")
check "list holds every documented command, described, by label" "" "$problems"
description=$(printf '%s' "${out%$'\n[0]'}" | python3 -c 'import json,sys
print(next(p["description"] for p in json.load(sys.stdin) if p["name"] == "tesk-each-line"))')
check "list carries the descriptions" "Transform each line as the result of a Tesk expression." "$description"

out=$(printf '%s' '{"action":"upper-case","input":[{"text":"a","pos":1,"len":1}]}' | "$cli" request)
check "request writes each event as a JSON line" \
  '{"event":"process-text-response","data":{"output":[{"text":"A","pos":1,"len":1,"append":false}]}}' "$out"

out=$(printf '%s' '{"action":"upper-case"}' | "$cli" request)
check "a request without input answers with null output" \
  '{"event":"process-text-response","data":{"output":null}}' "$out"

err=$(printf '{"action":' | "$cli" request 2>&1; echo "[$?]")
check "malformed JSON is reported" $'scrivlet-cli: standard input is not valid JSON\n[1]' "$err"

# --- The user's own commands --------------------------------------------------
commands=$XDG_CONFIG_HOME/dev.scrivlet.scrivlet/commands
mkdir -p "$commands"
printf '# label: Shout\n# description: Upper case.\nstrs:to-upper .' >"$commands/shout.tesk"
printf '# label: Broken\n\nstrs:to-upper (' >"$commands/broken.tesk"
printf 'x' >"$commands/not-a-command.txt"

out=$("$cli" list 2>/dev/null)
[[ $out == *'{"name":"unquote","label":"String: Unquote",'* &&
  $out == *'{"name":"user:shout","label":"Shout","kind":"filter","description":"Upper case."}'* &&
  $out == *'{"name":"user:broken","label":"Broken","kind":"filter","description":""}'* ]] ||
  check "list includes the commands folder's commands" "<built-in and user commands>" "$out"
err=$("$cli" list 2>&1 >/dev/null)
[[ $err == *"ignoring \"$commands/not-a-command.txt\""* ]] || check "other files are ignored with a log line" "<log line>" "$err"

out=$(printf 'hey' | "$cli" run user:shout 2>/dev/null; echo "[$?]")
check "run runs a user command" 'HEY[0]' "$out"
err=$(printf 'hey' | "$cli" run user:broken 2>&1 >/dev/null | grep -v ignoring; echo "[$?]")
[[ $err == "Error running filter: broken.tesk:3:"*"[0]" ]] || check "a failing user command names the file and line" "broken.tesk:3:..." "$err"

out=$(printf 'pear\napple\npear' | "$cli" run user:tidy --commands "$root/examples/commands"; echo "[$?]")
check "--commands reads another folder (tidy example)" 'apple,pear[0]' "$out"
out=$(printf 'a\nb' | "$cli" run user:wrap --answer '*' --commands "$root/examples/commands"; echo "[$?]")
check "the wrap example" $'*a*\n*b*[0]' "$out"
out=$(printf 'pear\napple\npear' | "$cli" run user:count-distinct --commands "$root/examples/commands"; echo "[$?]")
check "the count-distinct example" '2 distinct lines[0]' "$out"
err=$(printf 'a' | "$cli" run user:wrap --commands "$root/examples/commands" 2>&1; echo "[$?]")
check "a prompted user command needs --answer" $'scrivlet-cli: user:wrap asks "Wrap with": give the answer with --answer TEXT\n[2]' "$err"
out=$("$cli" list --commands "$root/examples/commands")
[[ $out == *'{"name":"user:tidy","label":"Tidy: Sort, Unique, Join","kind":"filter"'* && $out != *user:shout* ]] ||
  check "list --commands lists that folder" "<the examples>" "$out"
# The README shows the examples as they are.
for example in "$root"/examples/commands/*.tesk; do
  indented=$(sed 's/^\(.\)/    \1/' "$example")
  [[ $(<"$root/README.md") == *"$indented"* ]] ||
    check "README shows $(basename "$example") as it is" "<in README>" "<missing>"
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all scrivlet-cli checks passed"

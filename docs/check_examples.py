#!/usr/bin/env python3
"""Runs every example of the reference documents and compares its output.

    check_examples.py --tesk PATH [--cli PATH] DOC.md...

The documents mark their examples with fenced blocks:

  ```tesk            a Tesk script, run by `tesk` with the script on standard
                     input; the next fenced block must be its result:
  ```output          what the script writes (standard output and standard
                     error together); the run must succeed
  ```error           the same for a script that fails: its output, then the
                     error's text; the run must fail
  ```tesk-nocheck    a script whose output differs from run to run (the clock,
                     the environment): it must run without failing, its output
                     is not compared
  ```file NAME       a file the examples after it find in their working
                     directory under NAME
  ```sh              a shell session: each line starting with "$ " is a
                     command, run by bash with scrivlet-cli and tesk on the
                     PATH; the lines up to the next command are its output
                     (standard output and standard error together). Output
                     that does not end in a line break is shown followed by
                     the line NO_EOL below.
  ```sh-nocheck      the same, but only the commands' success is checked

Every example runs in a fresh process, in a fresh directory holding the
document's files, with TZ=UTC and no other environment than PATH and HOME.

Besides the examples, tesk.md must document every command that `tesk
--list-commands` names, with a heading "### `name`" (several names may share
one heading: "### `nil?`, `!nil`") and at least one example under it; and
commands.md must show every processor that `scrivlet-cli list` names in an
example running it (but for the bundled commands, lib:NAME, whose files hold
their own examples).
"""

import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

NO_EOL = "\\ no line break at the end"

# Modules whose commands are documented elsewhere than in tesk.md (none now).
DOCUMENTED_ELSEWHERE = set()

ENTRY_HEADING = re.compile(r"^### (`[^`]+`(?:, `[^`]+`)*)\s*$")
TIMEOUT = 30


class Block:
    def __init__(self, info, text, line, end):
        words = info.split()
        self.kind = words[0] if words else ""
        self.args = words[1:]
        self.text = text
        self.line = line  # line of the opening fence, counting from 1
        self.end = end  # line of the closing fence


def read_blocks(path):
    """The fenced blocks of a Markdown file, with the prose between them."""
    blocks, prose = [], []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    gap = []
    while i < len(lines):
        m = re.match(r"^(```+)(.*)$", lines[i])
        if not m:
            gap.append(lines[i])
            i += 1
            continue
        fence, info, start = m.group(1), m.group(2).strip(), i
        i += 1
        body = []
        while i < len(lines) and lines[i].rstrip() != fence:
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{path}:{start + 1}: the block is not closed")
        i += 1
        prose.append("\n".join(gap))
        gap = []
        blocks.append(Block(info, "\n".join(body) + "\n" if body else "", start + 1, i))
    return blocks, prose


def shown(output):
    """Output as a document shows it."""
    if output and not output.endswith("\n"):
        return output + "\n" + NO_EOL + "\n"
    return output


class Checker:
    def __init__(self, tesk, cli, update):
        self.update = update
        self.replacements = []  # (first line, last line, new lines) when updating
        self.tesk = os.path.abspath(tesk)
        self.cli = os.path.abspath(cli) if cli else None
        self.failures = []
        self.checked = 0
        self.bin = tempfile.mkdtemp(prefix="doc-bin-")
        os.symlink(os.path.abspath(tesk), os.path.join(self.bin, "tesk"))
        if cli:
            os.symlink(os.path.abspath(cli), os.path.join(self.bin, "scrivlet-cli"))

    def close(self):
        shutil.rmtree(self.bin, ignore_errors=True)

    def fail(self, where, message):
        self.failures.append(f"{where}: {message}")

    def env(self, home):
        return {"PATH": self.bin + ":/usr/bin:/bin", "HOME": home, "TZ": "UTC", "LC_ALL": "C.UTF-8"}

    def run(self, argv, stdin, files):
        with tempfile.TemporaryDirectory(prefix="doc-example-") as work:
            for name, text in files.items():
                with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                    f.write(text)
            try:
                p = subprocess.run(argv, input=stdin.encode(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   cwd=work, env=self.env(work), timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                return None, f"(no end after {TIMEOUT} s)"
            return p.returncode, p.stdout.decode("utf-8", "replace")

    def compare(self, where, script, expected, actual):
        if expected == actual:
            return
        diff = "".join(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                            "documented", "actual"))
        self.fail(where, f"the output differs\n--- script\n{script}{diff}")

    def check_doc(self, path):
        blocks, prose = read_blocks(path)
        files = {}
        i = 0
        while i < len(blocks):
            b = blocks[i]
            where = f"{path}:{b.line}"
            if b.kind == "file":
                if len(b.args) != 1:
                    self.fail(where, "a file block needs one name")
                else:
                    files[b.args[0]] = b.text
            elif b.kind == "tesk":
                nxt = blocks[i + 1] if i + 1 < len(blocks) else None
                if nxt is None or nxt.kind not in ("output", "error") or prose[i + 1].strip():
                    self.fail(where, "a tesk example must be followed directly by an output or error block")
                else:
                    i += 1
                    status, out = self.run([self.tesk], b.text, files)
                    want = 0 if nxt.kind == "output" else 1
                    if self.update and status in (0, 1):
                        kind = "output" if status == 0 else "error"
                        self.replacements.append((nxt.line, nxt.end, "```" + kind + "\n" + out + "```"))
                        i += 1
                        continue
                    if status != want:
                        self.fail(where, f"the script exited with {status}, not {want}\n--- script\n{b.text}"
                                         f"--- output\n{out}")
                    else:
                        self.compare(where, b.text, nxt.text, out)
                    self.checked += 1
            elif b.kind == "tesk-nocheck":
                status, out = self.run([self.tesk], b.text, files)
                if status != 0:
                    self.fail(where, f"the script failed\n--- script\n{b.text}--- output\n{out}")
            elif b.kind in ("output", "error"):
                self.fail(where, f"an {b.kind} block without a tesk example before it")
            elif b.kind in ("sh", "sh-nocheck"):
                self.check_session(where, b, files)
            i += 1

    def apply_updates(self, path):
        """Writes the actual outputs into the document (a tool for its
        authors: read the changes before committing them)."""
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        for first, last, text in sorted(self.replacements, reverse=True):
            lines[first - 1:last] = text.split("\n")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        self.replacements = []

    def check_session(self, where, block, files):
        if not self.cli:
            return
        commands = []
        for line in block.text.split("\n")[:-1]:
            if line.startswith("$ "):
                commands.append([line[2:], ""])
            elif not commands:
                self.fail(where, "a shell session must start with a command line")
                return
            else:
                commands[-1][1] += line + "\n"
        new = "```" + block.kind + "\n"
        for command, expected in commands:
            status, out = self.run(["bash", "-c", command], "", files)
            new += "$ " + command + "\n" + (shown(out) if block.kind == "sh" else expected)
            if block.kind == "sh-nocheck":
                if status != 0:
                    self.fail(where, f"the command failed\n--- command\n{command}\n--- output\n{out}")
            else:
                self.compare(where, command + "\n", expected, shown(out))
            self.checked += 1
        if self.update:
            self.replacements.append((block.line, block.end, new + "```"))

    def check_tesk_entries(self, path):
        """Every command the runner knows has an entry with an example."""
        listing = subprocess.run([self.tesk, "--list-commands"], stdout=subprocess.PIPE, check=True,
                                 timeout=TIMEOUT).stdout.decode().split()
        if not listing:
            self.fail(path, "tesk --list-commands names no command")
        blocks, _ = read_blocks(path)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        entries = {}  # name -> heading line
        current = None
        examples = {}
        block_lines = {b.line: b for b in blocks}
        in_block = False
        for n, line in enumerate(lines, 1):
            if line.startswith("```"):
                if not in_block and n in block_lines and block_lines[n].kind in ("tesk", "tesk-nocheck") and current:
                    examples[current] = True
                in_block = not in_block
                continue
            if in_block or not line.startswith("#"):
                continue
            m = ENTRY_HEADING.match(line)
            current = None
            if m:
                current = n
                examples[n] = False
                for name in re.findall(r"`([^`]+)`", m.group(1)):
                    if name in entries:
                        self.fail(f"{path}:{n}", f"a second entry for {name}")
                    entries[name] = n
        for name in listing:
            module = name.split(":")[0] if ":" in name else None
            if name not in entries and module not in DOCUMENTED_ELSEWHERE:
                self.fail(path, f"no entry (### `{name}`) for the command {name}")
        for name, n in entries.items():
            if name not in listing:
                self.fail(f"{path}:{n}", f"an entry for {name}, which is not a command")
        for n, has in examples.items():
            if not has:
                self.fail(f"{path}:{n}", "the entry has no example")
        return len(listing)

    def check_processor_examples(self, path):
        """Every processor is shown running in an example."""
        if not self.cli:
            return 0
        listing = json.loads(subprocess.run([self.cli, "list"], stdout=subprocess.PIPE, check=True,
                                            timeout=TIMEOUT).stdout)
        # The bundled commands (lib:NAME) carry their own examples in their
        # files, which the processors' tests run.
        keys = [p["name"] for p in listing if not p["name"].startswith("lib:")]
        blocks, _ = read_blocks(path)
        run = set()
        for b in blocks:
            if b.kind in ("sh", "sh-nocheck"):
                run.update(re.findall(r"scrivlet-cli run ([\w-]+)", b.text))
        for key in keys:
            if key not in run:
                self.fail(path, f"no example runs the processor {key}")
        return len(keys)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tesk", required=True, help="the tesk runner")
    ap.add_argument("--cli", help="scrivlet-cli; without it the shell sessions are not checked")
    ap.add_argument("--update", action="store_true",
                    help="write the actual outputs into the documents instead of comparing them")
    ap.add_argument("docs", nargs="+")
    args = ap.parse_args()
    checker = Checker(args.tesk, args.cli, args.update)
    try:
        for doc in args.docs:
            checker.check_doc(doc)
            if args.update:
                checker.apply_updates(doc)
            name = os.path.basename(doc)
            if name == "tesk.md":
                n = checker.check_tesk_entries(doc)
                print(f"{doc}: {n} commands, each with an entry")
            elif name == "commands.md":
                n = checker.check_processor_examples(doc)
                if n:
                    print(f"{doc}: {n} processors, each with an example")
    finally:
        checker.close()
    for f in checker.failures:
        print("FAIL " + f, file=sys.stderr)
    print(f"{checker.checked} examples checked, {len(checker.failures)} failure(s)")
    if not args.cli:
        print("scrivlet-cli not given: the shell sessions were not run")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())

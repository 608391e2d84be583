#!/usr/bin/env python3
"""Differential test of the line and structured-data processors.

Each processor runs through `scrivlet-cli run` on a table of cases and on a
few hundred random inputs, and its output is compared with a reference
written in plain Python from the rules the commands document (sorted() with
the same keys, re, json, csv), with the `jq` program for JSON: Query and
with `xmllint --format` for XML: Format.

Usage: vocabulary_diff_test.py SCRIVLET_CLI [KEY...]
"""

import collections
import csv
import io
import json
import random
import re
import shutil
import subprocess
import sys

CLI = sys.argv[1]
ONLY = set(sys.argv[2:])
failures = 0


def run_cli(key, text, answer=None):
    args = [CLI, "run", key] + (["--answer", answer] if answer is not None else [])
    p = subprocess.run(args, input=text.encode(), capture_output=True)
    if p.returncode != 0:
        return "<error: " + p.stderr.decode(errors="replace").strip() + ">"
    return p.stdout.decode(errors="replace")


pending = collections.defaultdict(list)  # (key, answer) -> [(text, expected)]


def check(key, text, expected, answer=None):
    """Queues a case: expected is the output, None for a failure, or a
    predicate on the output."""
    pending[(key, answer)].append((text, expected))


def run_batch(key, answer, texts):
    """The outputs of one request holding every text as a span; None when
    the request fails (some span failed)."""
    request = json.dumps({"action": key, "input": [{"text": t} for t in texts]})
    args = [CLI, "request"] + (["--answer", answer] if answer is not None else [])
    p = subprocess.run(args, input=request.encode(), capture_output=True)
    for line in p.stdout.decode().split("\n"):
        if not line:
            continue
        event = json.loads(line)
        if event["event"] == "process-text-response":
            return [o["text"] for o in event["data"]["output"]]
    return None


def flush():
    global failures
    for (key, answer), cases in pending.items():
        outputs = run_batch(key, answer, [t for t, _ in cases])
        if outputs is None:  # a case fails: each on its own
            outputs = [run_cli(key, t, answer) for t, _ in cases]
        for (text, expected), got in zip(cases, outputs):
            if expected is None:
                ok = got.startswith("<error: ")
            elif callable(expected):
                ok = expected(got)
            else:
                ok = got == expected
            if not ok:
                failures += 1
                if failures <= 20:
                    print(f"FAIL {key} answer={answer!r}\n  input:    {text!r}\n  expected: {expected!r}\n  actual:   {got!r}")
    pending.clear()


# --- lines: the text's break style, a final break only when there was one ---

def split(text):
    if text == "":
        return [], "\n", False
    first = text.find("\n")
    brk = "\r\n" if first > 0 and text[first - 1] == "\r" else "\n"
    final = text.endswith("\n")
    lines = (text[:-1] if final else text).split("\n")
    last = len(lines) - 1
    lines = [l[:-1] if l.endswith("\r") and (i < last or final) else l for i, l in enumerate(lines)]
    return lines, brk, final


def join(lines, brk, final):
    return brk.join(lines) + (brk if final and lines else "")


def reorder(fn):
    def ref(text):
        lines, brk, final = split(text)
        return join(fn(lines), brk, final)
    return ref


def number(lines):
    w = len(str(len(lines)))
    return [f"{i + 1:>{w}}. {l}" for i, l in enumerate(lines)]


def fold(c):
    u = c.upper() if len(c.upper()) == 1 else c
    return u.lower() if len(u.lower()) == 1 else u


def natural_key(s):
    primary, zeros = [], []
    for tok in re.findall(r"[0-9]+|.", s, re.S):
        if tok[0] in "0123456789":
            primary.append((0x30, int(tok)))
            zeros.append(-(len(tok) - len(tok.lstrip("0"))))
        else:
            primary.append((ord(fold(tok)), -1))
    return (primary, zeros, s.encode())


NUM = re.compile(r"[ \t]*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")


def numeric_key(s):
    m = NUM.match(s)
    return (0, 0.0) if not m else (1, float(m.group(1)))


def count_duplicates(lines):
    counts = collections.Counter(lines)  # keeps the order of first occurrence
    ordered = sorted(counts.items(), key=lambda kv: -kv[1])
    w = len(str(ordered[0][1])) if ordered else 0
    return [f"{n:>{w}} {l}" for l, n in ordered]


def kept(text, pattern, keep):
    parts = re.findall(r"[^\n]*\n|[^\n]+$", text)
    out = [p for p in parts if (re.search(pattern, p.rstrip("\n").removesuffix("\r")) is not None) == keep]
    joined = "".join(out)
    if not text.endswith("\n"):
        joined = joined.removesuffix("\n").removesuffix("\r") if joined.endswith("\n") else joined
    return joined


def replaced(text, pattern, repl, flags):
    template = re.sub(r"\\([0-9])|&", lambda m: "\\g<0>" if m.group(0) == "&" else "\\g<" + m.group(1) + ">", repl)
    rx = re.compile(pattern, re.I if "i" in flags else 0)
    parts = re.findall(r"[^\n]*\n|[^\n]+$", text)
    out = []
    for p in parts:
        body = p.rstrip("\n")
        brk = p[len(body):]
        if body.endswith("\r") and brk:
            body, brk = body[:-1], "\r" + brk
        out.append(rx.sub(template, body, count=0 if "g" in flags else 1) + brk)
    return "".join(out)


def random_lines(rng, alphabet, max_lines=8, max_len=6):
    lines = ["".join(rng.choice(alphabet) for _ in range(rng.randrange(max_len))) for _ in range(rng.randrange(max_lines))]
    brk = rng.choice(["\n", "\r\n"])
    text = brk.join(lines)
    if lines and rng.random() < 0.5:
        text += brk
    return text


# --- structured data ---

def same_json(text, value):
    try:
        return json.loads(text) == value
    except ValueError:
        return False


def final_break(out, text):
    return out if text.endswith("\n") else out.removesuffix("\n")


def random_json(rng, depth=0):
    r = rng.random()
    if depth > 3 or r < 0.3:
        return rng.choice([None, True, False, 0, -1, 1.5, 1e20, 12345678901234567890, "", "a", "é\"\\", "x,y", "<&>", "\u2028", "a\nb"])
    if r < 0.65:
        return [random_json(rng, depth + 1) for _ in range(rng.randrange(4))]
    return {rng.choice(["a", "b", "B", "é", "z", "k k", "10", "9", "\u00e9t\u00e9"]): random_json(rng, depth + 1) for _ in range(rng.randrange(4))}


def dumps(v, **kw):
    return json.dumps(v, ensure_ascii=False, **kw)


def csv_text(rows):
    buf = io.StringIO()
    csv.writer(buf, lineterminator="\n").writerows(rows)
    return buf.getvalue()


def csv_field(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return v
    if isinstance(v, (int, float)):
        return dumps(v)
    return dumps(v, separators=(",", ":"))


def to_csv_ref(value, text):
    if value and isinstance(value[0], dict):
        names = list(dict.fromkeys(k for o in value for k in o))
        rows = [names] + [[csv_field(o[n]) if n in o else "" for n in names] for o in value]
    else:
        rows = [[csv_field(v) for v in row] for row in value]
    return final_break(csv_text(rows), text)


def main():
    rng = random.Random(28)
    letters = ["a", "b", "A", "B", "é", "É", "ß", "0", "1", "9", "10", "007", " ", "-", ".", "x", "e5", "+"]

    line_refs = {
        "reverse-lines": reorder(lambda ls: ls[::-1]),
        "number-lines": reorder(number),
        "sort-lines-natural": reorder(lambda ls: sorted(ls, key=natural_key)),
        "sort-lines-by-length": reorder(lambda ls: sorted(ls, key=len)),
        "sort-lines-numerically": reorder(lambda ls: sorted(ls, key=numeric_key)),
        "count-duplicate-lines": reorder(count_duplicates),
    }
    table = ["", "\n", "\n\n", "a", "a\n", "b\na", "b\r\na\r\n", "file10\nfile9\nfile1\n", "x\r\n\r\ny", "a\rb\nc\r"]
    for key, ref in line_refs.items():
        if ONLY and key not in ONLY:
            continue
        for text in table + [random_lines(rng, letters) for _ in range(250)]:
            check(key, text, ref(text))

    # Expressions in the subset RE2 and Python read alike.
    patterns = ["a", "^a", "b$", "[0-9]+", "a|é", "^$", "(ab)+", "[^a ]", "\\d", "\\s", "x*", "."]
    for key, keep in (("keep-lines-matching", True), ("remove-lines-matching", False)):
        if ONLY and key not in ONLY:
            continue
        for _ in range(250):
            text, pattern = random_lines(rng, letters + ["ab"]), rng.choice(patterns)
            check(key, text, kept(text, pattern, keep), pattern)
    if not ONLY or "replace-lines" in ONLY:
        subs = [("a", "X"), ("[0-9]+", "<&>"), ("(a)(b)", "\\2\\1"), ("é", "e"), ("^", "> "), ("$", ";"), ("([a-z])\\.", "\\1!"), (" +", "_")]
        for _ in range(300):
            text = random_lines(rng, letters + ["ab", "a.b"])
            pattern, repl = rng.choice(subs)
            flags = rng.choice(["", "g", "i", "gi"])
            if pattern in ("^", "$") and "g" in flags:
                flags = flags.replace("g", "")  # empty matches are where sed and Python differ
            check("replace-lines", text, replaced(text, pattern, repl, flags), f"s/{pattern}/{repl}/{flags}")

    for _ in range(250):
        values = [random_json(rng) for _ in range(rng.randrange(1, 3))]
        sep = rng.choice(["\n", " ", "\r\n"])
        text = sep.join(dumps(v) for v in values) + rng.choice(["", "\n"])
        if not ONLY or "json-format-document" in ONLY:
            check("json-format-document", text, final_break("\n".join(dumps(v, indent=2) for v in values) + "\n", text))
        if not ONLY or "json-sort-keys" in ONLY:
            check("json-sort-keys", text, final_break("\n".join(dumps(v, indent=2, sort_keys=True) for v in values) + "\n", text))

    for _ in range(250):
        if rng.random() < 0.5:
            value = [{rng.choice("abcé"): random_json(rng, 2) for _ in range(rng.randrange(4))} for _ in range(rng.randrange(1, 5))]
        else:
            value = [[random_json(rng, 2) for _ in range(rng.randrange(1, 4))] for _ in range(rng.randrange(1, 5))]
        text = dumps(value) + rng.choice(["", "\n"])
        if not ONLY or "json-to-csv" in ONLY:
            check("json-to-csv", text, to_csv_ref(value, text))

    if not ONLY or "csv-to-json" in ONLY:
        cells = ["a", "", "x,y", "q\"q", "two\nlines", " lead", "é", "1"]
        for _ in range(250):
            width = rng.randrange(1, 4)
            header = [rng.choice(["h1", "h2", "name", "é"]) + str(i) for i in range(width)]
            rows = [[rng.choice(cells) for _ in range(width)] for _ in range(rng.randrange(4))]
            text = csv_text([header] + rows)
            if rng.random() < 0.3:
                text = text.removesuffix("\n")
            parsed = [r for r in csv.reader(io.StringIO(text)) if r]
            want = [dict(zip(parsed[0], r)) for r in parsed[1:]]
            check("csv-to-json", text, lambda got, want=want, text=text: same_json(got, want) and got.endswith("\n") == text.endswith("\n"))

    if shutil.which("jq") and (not ONLY or "json-query" in ONLY):
        filters = [".", ".[]?", "keys?", "length", "type", ".a?", "[.[]?] | length", "paths", "tostream", "..",
                   "to_entries?", "map(type)?", "select(type == \"object\")", "[leaf_paths]", ".[0]?", "tojson",
                   "if type == \"array\" then reverse else . end", "{t: type}", "[.. | numbers]", "add?"]
        for _ in range(300):
            values = [random_json(rng) for _ in range(rng.randrange(1, 3))]
            text = "\n".join(dumps(v) for v in values) + rng.choice(["", "\n"])
            f = rng.choice(filters)
            p = subprocess.run(["jq", f], input=text.encode(), capture_output=True)
            check("json-query", text, final_break(p.stdout.decode(), text) if p.returncode == 0 else None, f)

    if shutil.which("xmllint") and (not ONLY or "xml-format" in ONLY):
        for _ in range(250):
            text = random_xml(rng)
            # Told the encoding, xmllint writes characters as they are; the
            # declaration it then writes is replaced by the text's own.
            p = subprocess.run(["xmllint", "--format", "--encode", "UTF-8", "-"], input=text.encode(), capture_output=True)
            want = p.stdout.decode().split("\n", 1)[1]
            if text.startswith("<?xml"):
                want = text[:text.index("?>") + 2] + "\n" + want
            check("xml-format", text, final_break(want, text))

    flush()
    print(f"{failures} failures")
    return 1 if failures else 0


def random_xml(rng):
    def element(depth):
        name = rng.choice(["a", "b", "c-d", "x:y"])
        attrs = "".join(f' {k}="{rng.choice(["1", "v w", "&amp;"])}"' for k in rng.sample(["k", "l", "m"], rng.randrange(3)))
        if depth > 3 or rng.random() < 0.3:
            return f"<{name}{attrs}/>"
        parts = []
        for _ in range(rng.randrange(4)):
            r = rng.random()
            if r < 0.5:
                parts.append(element(depth + 1))
            elif r < 0.65:
                parts.append(rng.choice(["text", " t ", "é&lt;", "&e;"]))
            elif r < 0.8:
                parts.append(rng.choice(["<!-- c -->", "<![CDATA[<x> & ]]>", "<?pi data?>"]))
            else:
                parts.append(rng.choice(["\n  ", " ", "\t"]))
        return f"<{name}{attrs}>{''.join(parts)}</{name}>"
    body = element(0).replace("x:y", "y")
    head = rng.choice(["", '<?xml version="1.0"?>\n', '<?xml version="1.0" encoding="UTF-8"?>'])
    doctype = '<!DOCTYPE r [<!ENTITY e "E">]>\n' if "&e;" in body else ""
    return head + doctype + body + rng.choice(["", "\n"])


if __name__ == "__main__":
    sys.exit(main())

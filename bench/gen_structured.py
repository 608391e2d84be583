#!/usr/bin/env python3
"""Writes seeded structured-data inputs for the benchmark rows.

  gen_structured.py json-lines MB     one compact JSON object per line
  gen_structured.py json-indented MB  one indented JSON array of objects
  gen_structured.py json MB           one compact JSON array of objects
  gen_structured.py yaml MB           one YAML document (a list of maps)
  gen_structured.py text MB           plain ASCII text lines
  gen_structured.py xml MB            one XML document of records, unindented
"""
import json
import random
import sys

kind = sys.argv[1]
target = int(float(sys.argv[2]) * 1_000_000)
rng = random.Random(20261215)
words = ["alpha", "beta", "gamma", "delta", "épsilon", "zeta", "eta", "theta", "iota", "kappa", "数据",
         "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigma", "tau", "a < b", "line\nbreak"]


def record(i):
    return {
        "id": i,
        "name": " ".join(rng.choice(words) for _ in range(rng.randrange(1, 4))),
        "score": round(rng.uniform(-1000, 1000), rng.randrange(0, 6)),
        "big": rng.randrange(10**9),
        "active": rng.random() < 0.5,
        "note": None if rng.random() < 0.3 else "yes" if rng.random() < 0.2 else "n/a",
        "tags": [rng.choice(words) for _ in range(rng.randrange(0, 5))],
        "nested": {"k" + str(rng.randrange(20)): rng.randrange(100), "when": "2026-12-%02d" % rng.randrange(1, 29)},
    }


def records():
    size, i = 0, 0
    while size < target:
        r = record(i)
        size += len(json.dumps(r, ensure_ascii=False)) + 1
        i += 1
        yield r


out = sys.stdout
if kind == "json-lines":
    for r in records():
        out.write(json.dumps(r, ensure_ascii=False, separators=(",", ":")) + "\n")
elif kind == "json-indented":
    out.write(json.dumps(list(records()), ensure_ascii=False, indent=2) + "\n")
elif kind == "json":
    out.write(json.dumps(list(records()), ensure_ascii=False, separators=(",", ":")) + "\n")
elif kind == "yaml":
    import yaml
    yaml.dump(list(records()), out, Dumper=yaml.CSafeDumper, allow_unicode=True, sort_keys=True)
elif kind == "xml":
    from xml.sax.saxutils import escape, quoteattr
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<records>')
    for r in records():
        tags = "".join("<tag>%s</tag>" % escape(t) for t in r["tags"])
        out.write("<record id=%s active=%s><!-- %d --><name>%s</name><score>%s</score>%s"
                  "<note><![CDATA[%s]]></note></record>" % (quoteattr(str(r["id"])), quoteattr(str(r["active"])), r["id"],
                                                            escape(r["name"]), r["score"], tags, r["note"]))
    out.write("</records>\n")
elif kind == "text":
    size = 0
    while size < target:
        line = " ".join(rng.choice(words[:20]) for _ in range(rng.randrange(4, 14))) + " " + str(rng.randrange(10**6))
        out.write(line + "\n")
        size += len(line.encode()) + 1
else:
    sys.exit("unknown kind " + kind)

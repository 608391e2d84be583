#!/usr/bin/env python3
"""Inputs of the vocabulary rows, from a fixed seed:
    gen_vocabulary.py identifiers N   N lines of identifiers in mixed case styles
    gen_vocabulary.py html MB         about MB megabytes of HTML text with references
    gen_vocabulary.py unix N          N lines of Unix seconds
    gen_vocabulary.py bytes MB        MB megabytes of text for hashing and counting
"""
import random
import sys

kind, amount = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261218)
out = sys.stdout
if kind == "identifiers":
    parts = ["parse", "HTTP", "Response", "user", "id", "XML", "Http", "Request", "md5", "Sum", "v2", "Api",
             "crème", "Brûlée", "get", "URL", "value", "Count"]
    seps = ["", "_", "-", " ", ""]
    for _ in range(amount):
        out.write(rng.choice(seps).join(rng.choice(parts) for _ in range(rng.randrange(2, 6))) + "\n")
elif kind == "html":
    pieces = ["plain text ", "&amp; ", "&lt;b&gt;", "caf&eacute; ", "&#169; ", "&#x1F600; ", "Tom &amp Jerry ",
              "&notit; ", "more words here ", "\n"]
    target = amount << 20
    written = 0
    while written < target:
        chunk = "".join(rng.choice(pieces) for _ in range(1000))
        out.write(chunk)
        written += len(chunk)
elif kind == "unix":
    for _ in range(amount):
        out.write("%d\n" % rng.randrange(0, 4_000_000_000))
elif kind == "bytes":
    words = ["alpha", "beta", "gamma", "délta", "εψιλον", "数据", "e\u0301", "👍🏽", "\n", "\t"]
    block = " ".join(rng.choice(words) for _ in range(200_000)).encode()
    left = amount << 20
    while left > 0:
        out.buffer.write(block[:left])
        left -= len(block)

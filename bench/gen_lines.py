#!/usr/bin/env python3
"""Writes N lines of mixed ASCII and non-ASCII text (about 50 bytes each),
with repeats and blank lines, from a fixed seed."""
import random
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
rng = random.Random(20261215)
words = ["alpha", "Beta", "gamma", "délta", "εψιλον", "zeta", "ÉTA", "theta", "iota", "каппа",
         "lambda", "mu", "ñu", "xi", "omicron", "π", "rho", "sigma", "tau", "ümlaut", "数据", "phi"]
out = []
for i in range(count):
    r = rng.random()
    if r < 0.05:
        out.append(" \t" if r < 0.02 else "")
    elif r < 0.25:
        out.append(f"repeat {rng.randrange(1000)}")
    else:
        line = " ".join(rng.choice(words) for _ in range(rng.randrange(6, 13)))
        out.append(f"{line} {rng.randrange(1_000_000)}")
sys.stdout.write("\n".join(out) + "\n")

#!/usr/bin/env python3
"""snake_case of each line with regular expressions, by the word rule of
"Case: snake_case": runs of letters, digits and marks, split before a capital
that follows a small letter or a digit and before the last capital of a run
of capitals followed by a small letter. The anchor of the case-style row."""
import re
import sys

RUN = re.compile(r"[^\W_]+")
SPLIT = re.compile(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])")
out = sys.stdout
for line in sys.stdin:
    line = line.rstrip("\n")
    words = [w for run in RUN.findall(line) for w in SPLIT.split(run)]
    out.write("_".join(w.lower() for w in words) + "\n")

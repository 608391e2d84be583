#!/usr/bin/env python3
"""Writes a seeded CSV file: a header and ROWS records of id, name, amount,
city and note, with quoted fields holding commas, quotes and line breaks."""
import csv
import random
import sys

rows = int(sys.argv[1])
rng = random.Random(20261215)
cities = ["Lyon", "Zürich", "São Paulo", "Oslo, Norway", "New \"York\"", "Kyoto"]
out = csv.writer(sys.stdout, lineterminator="\n")
out.writerow(["id", "name", "amount", "city", "note"])
for i in range(rows):
    note = "" if rng.random() < 0.7 else "first line\nsecond line"
    out.writerow([i, "user%d" % rng.randrange(100000), rng.randrange(-5000, 100000), rng.choice(cities), note])

#!/usr/bin/env python3
"""Each line's Unix seconds as an RFC 3339 UTC date, by datetime: the anchor
of the Time: Unix to Date row."""
import datetime
import sys

utc = datetime.timezone.utc
out = sys.stdout
for line in sys.stdin:
    out.write(datetime.datetime.fromtimestamp(int(line), tz=utc).strftime("%Y-%m-%dT%H:%M:%SZ") + "\n")

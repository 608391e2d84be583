#!/usr/bin/env python3
"""html.unescape over standard input: the anchor of the HTML: Unescape row."""
import html
import sys

sys.stdout.write(html.unescape(sys.stdin.read()))

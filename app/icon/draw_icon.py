#!/usr/bin/env python3
"""Draws Scrivlet's application icon: a 1024x1024 8-bit RGBA PNG.

A rounded navy tile (the window's background colour) holds a sheet of
paper with lines of text; the lower lines are re-ordered and tinted, with
an arrow sweeping across them: text going in, transformed text coming out.

Only the standard library is used. Every shape is a signed-distance
function, sampled 4x4 times per pixel for smooth edges.

Usage: draw_icon.py OUTPUT.png
"""
import math
import struct
import sys
import zlib

SIZE = 1024
SUB = 4  # samples per pixel along each axis


def rounded_rect(x, y, cx, cy, hw, hh, r):
    qx = abs(x - cx) - hw + r
    qy = abs(y - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def capsule(x, y, ax, ay, bx, by, r):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    h = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * h, py - dy * h) - r


NAVY_TOP = (40, 56, 80)
NAVY_BOTTOM = (27, 38, 54)
PAPER = (244, 241, 232)
INK = (62, 76, 98)
ACCENTS = [(229, 108, 84), (241, 179, 74), (86, 182, 160), (98, 148, 230)]
ARROW = (255, 255, 255)

# Lines of text on the sheet: (x start, x end, y, colour).
LINES = [
    (300, 700, 330, INK),
    (300, 620, 400, INK),
    (300, 660, 470, INK),
    (300, 520, 580, ACCENTS[0]),
    (300, 610, 650, ACCENTS[1]),
    (300, 690, 720, ACCENTS[2]),
]


def shade(x, y):
    """Colour (r, g, b, a) at a point, alpha in 0..1."""
    tile = rounded_rect(x, y, 512, 512, 460, 460, 200)
    if tile > 0:
        return (0, 0, 0, 0.0)
    t = y / SIZE
    colour = tuple(NAVY_TOP[i] * (1 - t) + NAVY_BOTTOM[i] * t for i in range(3))
    # Soft shadow under the sheet.
    shadow = rounded_rect(x, y, 520, 540, 270, 330, 48)
    if shadow < 30:
        k = 0.35 * (1 - max(shadow, 0) / 30)
        colour = tuple(c * (1 - k) for c in colour)
    sheet = rounded_rect(x, y, 500, 520, 270, 330, 48)
    if sheet <= 0:
        colour = PAPER
        for x0, x1, ly, line_colour in LINES:
            if capsule(x, y, x0, ly, x1, ly, 17) <= 0:
                colour = line_colour
    # The arrow: a shaft from the left edge across the sheet, and its head.
    shaft = capsule(x, y, 190, 525, 760, 525, 22)
    head_a = capsule(x, y, 700, 465, 780, 525, 22)
    head_b = capsule(x, y, 700, 585, 780, 525, 22)
    if min(shaft, head_a, head_b) <= 0:
        colour = ARROW
    elif min(shaft, head_a, head_b) <= 14:
        colour = tuple(c * 0.55 for c in NAVY_BOTTOM)  # outline keeps the arrow readable on paper
    return (*colour, 1.0)


def render():
    rows = []
    step = 1.0 / SUB
    offsets = [(i + 0.5) * step for i in range(SUB)]
    n = SUB * SUB
    for py in range(SIZE):
        row = bytearray([0])  # filter type 0 for this scanline
        for px in range(SIZE):
            r = g = b = a = 0.0
            for oy in offsets:
                for ox in offsets:
                    cr, cg, cb, ca = shade(px + ox, py + oy)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_icon.py OUTPUT.png")
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    png += chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()

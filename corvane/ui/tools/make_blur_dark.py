#!/usr/bin/env python3
"""Draws the interface's background picture: a heavily blurred gradient of
dark navy, teal and black, 2402 x 1602 pixels, written as an 8-bit palette
PNG with a transparency table.

Standard library only. The picture is two smooth fields (brightness, and the
mix of navy against teal), each a sum of wide Gaussian blobs, so every row is
cheap to compute; a 16 x 16 palette spans the two fields and an ordered dither
hides the steps between its entries.

    python3 corvane/ui/tools/make_blur_dark.py [out.png]

The default output is corvane/ui/src/assets/blur-dark.png beside this script.
The output is the same byte for byte on every run.
"""

import math
import os
import struct
import sys
import zlib

WIDTH = 2402
HEIGHT = 1602
LEVELS = 16  # palette steps per field: 16 x 16 = 256 entries

BLACK = (2, 3, 6)
NAVY = (14, 26, 62)
TEAL = (10, 78, 86)

# (centre x, centre y, radius x, radius y, weight), as fractions of the size.
BRIGHTNESS_BLOBS = [
    (0.18, 0.22, 0.42, 0.38, 0.85),
    (0.78, 0.30, 0.36, 0.44, 0.70),
    (0.55, 0.92, 0.50, 0.30, 0.55),
    (0.05, 0.85, 0.25, 0.30, 0.35),
]
TEAL_BLOBS = [
    (0.80, 0.25, 0.40, 0.45, 1.00),
    (0.40, 1.00, 0.45, 0.35, 0.75),
]

# 4 x 4 ordered-dither thresholds in [0, 1).
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def gaussians(blobs, size, index):
    """Per blob, the factor along one axis (index 0: x, 1: y) for every
    coordinate."""
    rows = []
    for blob in blobs:
        centre = blob[index] * size
        radius = blob[2 + index] * size
        rows.append([math.exp(-(((i - centre) / radius) ** 2)) for i in range(size)])
    return rows


def palette():
    colours, alphas = [], []
    for t in range(LEVELS):  # teal share
        mix = t / (LEVELS - 1)
        hue = tuple(NAVY[c] + (TEAL[c] - NAVY[c]) * mix for c in range(3))
        for b in range(LEVELS):  # brightness
            light = b / (LEVELS - 1)
            colours.append(tuple(round(BLACK[c] + (hue[c] - BLACK[c]) * light) for c in range(3)))
            # The darkest parts let a little of what lies below show through.
            alphas.append(round(215 + 40 * light))
    return colours, alphas


def field_row(blobs, gx, gy, y, scale):
    weights = [blob[4] * gy[k][y] * scale for k, blob in enumerate(blobs)]
    columns = zip(*gx)
    return [min(sum(w * g for w, g in zip(weights, col)), scale - 1e-6) for col in columns]


def image_rows():
    bx = gaussians(BRIGHTNESS_BLOBS, WIDTH, 0)
    by = gaussians(BRIGHTNESS_BLOBS, HEIGHT, 1)
    tx = gaussians(TEAL_BLOBS, WIDTH, 0)
    ty = gaussians(TEAL_BLOBS, HEIGHT, 1)
    top = LEVELS - 1
    dither = [[(v + 0.5) / 16.0 for v in row] for row in BAYER]
    for y in range(HEIGHT):
        light = field_row(BRIGHTNESS_BLOBS, bx, by, y, top)
        teal = field_row(TEAL_BLOBS, tx, ty, y, top)
        d = dither[y & 3]
        row = bytearray(WIDTH + 1)  # filter byte 0 (none) first
        for x in range(WIDTH):
            threshold = d[x & 3]
            row[x + 1] = int(teal[x] + threshold) * LEVELS + int(light[x] + threshold)
        yield bytes(row)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "assets", "blur-dark.png")
    colours, alphas = palette()
    compressor = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
    data = bytearray()
    for row in image_rows():
        data += compressor.compress(row)
    data += compressor.flush()
    png = bytearray(b"\x89PNG\r\n\x1a\n")
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", bytes(c for colour in colours for c in colour))
    png += chunk(b"tRNS", bytes(alphas))
    png += chunk(b"IDAT", bytes(data))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)
    print(f"{out}: {WIDTH}x{HEIGHT}, {len(png)} bytes")


if __name__ == "__main__":
    main()

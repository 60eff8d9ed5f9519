#!/usr/bin/env python3
"""Draws the program's default window icon and writes it, as PNG bytes, into
corvane/src/gui/window_icon_png.hpp. Run by hand when the drawing changes:

    python3 scripts/draw_window_icon.py

A 64 x 64 RGBA picture: a dark navy panel with its top-right corner cut off,
a teal ring and a white ball inside it. Standard library only."""
import math
import pathlib
import struct
import zlib

SIZE = 64
NAVY = (16, 24, 48)
TEAL = (32, 190, 178)
WHITE = (240, 244, 250)


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    cut = 14
    # The panel, minus the cut corner (a line from (SIZE - cut, 0) to (SIZE, cut)).
    if x + (SIZE - 1 - y) > 2 * (SIZE - 1) - cut:
        return (0, 0, 0, 0)
    d = math.hypot(x - cx, y - cy)
    if d < 11:
        return WHITE + (255,)
    if 17 <= d < 23:
        return TEAL + (255,)
    return NAVY + (255,)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    data = png(SIZE, SIZE, [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)])
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    out = pathlib.Path(__file__).resolve().parent.parent / "corvane/src/gui/window_icon_png.hpp"
    out.write_text(
        "#pragma once\n"
        "// The default window icon as PNG bytes; written by scripts/draw_window_icon.py.\n\n"
        "#include <cstdint>\n\n"
        "namespace corvane::shell {\n\n"
        f"inline constexpr std::uint8_t kWindowIconPng[{len(data)}] = {{\n"
        + "\n".join(lines) + "\n};\n\n"
        "}  // namespace corvane::shell\n")


if __name__ == "__main__":
    main()

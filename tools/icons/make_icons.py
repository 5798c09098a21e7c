#!/usr/bin/env python3
"""Draws the KAVORA icons into icons/: the mark of the offline page (a teal triangle with a bar) on a paper tile.

Run it after changing the artwork: python3 tools/icons/make_icons.py
Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.ico (PNG images of 32, 16, 24, 48, 64 and 256 pixels, in
that order) and icon.icns. Only the standard library is used, so the output is the same on every machine.
"""
import math
import pathlib
import struct
import zlib

PAPER = (0xFA, 0xF9, 0xF7)
RULE = (0xDC, 0xDC, 0xCF)
ACCENT = (0x0D, 0x94, 0x88)

# The mark in its 26-unit box: a triangle outline and a horizontal bar.
TRIANGLE = [(13.0, 2.5), (23.4, 21.0), (2.6, 21.0)]
BAR = ((6.6, 16.5), (19.4, 16.5))


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def rounded_rect_distance(px, py, size, radius):
    """Signed distance to a rounded square covering [0, size]^2 (negative inside)."""
    cx = abs(px - size / 2) - (size / 2 - radius)
    cy = abs(py - size / 2) - (size / 2 - radius)
    outside = math.hypot(max(cx, 0.0), max(cy, 0.0))
    return outside + min(max(cx, cy), 0.0) - radius


def coverage(distance, pixel):
    """Anti-aliased coverage of an edge at `distance` (negative inside), for a pixel `pixel` units wide."""
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def draw(size):
    # Small icons get a relatively thicker stroke so that the mark survives at 16 pixels.
    stroke = 2.4 if size <= 24 else 2.0 if size <= 64 else 1.8
    margin = 0.06 * size
    tile = size - 2 * margin
    scale = tile / 26.0 * 0.78
    offset_x = margin + (tile - 26.0 * scale) / 2
    offset_y = margin + (tile - 26.0 * scale) / 2 + 0.6 * scale
    edges = [(TRIANGLE[i], TRIANGLE[(i + 1) % 3]) for i in range(3)] + [BAR]
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            tile_d = rounded_rect_distance(px - margin, py - margin, tile, tile * 0.22)
            tile_a = coverage(tile_d, 1.0)
            border_a = coverage(abs(tile_d + 0.5) - 0.5, 1.0) if size >= 48 else 0.0
            # Distance to the mark in mark units, then in pixels.
            mx, my = (px - offset_x) / scale, (py - offset_y) / scale
            mark_d = min(segment_distance(mx, my, a, b) for a, b in edges) - stroke / 2
            mark_a = coverage(mark_d * scale, 1.0) * tile_a
            colour = [PAPER[i] * (1 - border_a) + RULE[i] * border_a for i in range(3)]
            colour = [colour[i] * (1 - mark_a) + ACCENT[i] * mark_a for i in range(3)]
            row += bytes(round(c) for c in colour) + bytes([round(255 * tile_a)])
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    """A Windows icon file whose entries are PNG images, in the given order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    out = pathlib.Path(__file__).resolve().parents[2] / "icons"
    out.mkdir(exist_ok=True)
    cache = {}

    def image(size):
        if size not in cache:
            cache[size] = png(draw(size))
        return cache[size]

    (out / "32x32.png").write_bytes(image(32))
    (out / "128x128.png").write_bytes(image(128))
    (out / "128x128@2x.png").write_bytes(image(256))
    (out / "icon.ico").write_bytes(ico([(s, image(s)) for s in (32, 16, 24, 48, 64, 256)]))
    (out / "icon.icns").write_bytes(icns([(b"icp4", image(16)), (b"icp5", image(32)), (b"ic07", image(128)),
                                          (b"ic08", image(256)), (b"ic09", image(512))]))


if __name__ == "__main__":
    main()

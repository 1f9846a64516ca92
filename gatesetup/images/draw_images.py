#!/usr/bin/env python3
"""Draws the wizard's two images with the standard library only (zlib, struct).

logo.png: 67x68 RGBA, a blue ring with two gateway bars, soft edges.
watermark.png: 260x450 palette PNG, a dark-to-light blue band with faint diagonal lines.

Run from anywhere: python3 draw_images.py; writes the PNGs beside this script.
"""
import math
import os
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, color_type, rows, palette=None):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)  # filter 0 on every row
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    out += chunk(b"IEND", b"")
    return out


def clamp(v):
    return max(0, min(255, int(round(v))))


def coverage(distance):
    """Anti-aliased coverage of a pixel whose centre lies `distance` inside a shape edge."""
    return max(0.0, min(1.0, distance + 0.5))


def logo():
    w, h = 67, 68
    cx, cy = (w - 1) / 2, (h - 1) / 2
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = math.hypot(x - cx, y - cy)
            ring = min(coverage(31.5 - r), coverage(r - 24.5))
            disc = coverage(24.5 - r)
            bar = 0.0
            for top in (cy - 10, cy + 3):
                inside = min(y - top, top + 7 - y, x - (cx - 14), (cx + 14) - x)
                bar = max(bar, coverage(inside))
            bar *= disc
            # Ring dark blue, inner disc pale, bars orange.
            alpha = max(ring, disc)
            if alpha == 0:
                row += [0, 0, 0, 0]
                continue
            base = (23, 70, 140) if ring >= disc else (225, 236, 248)
            mix = [b * (1 - bar) + o * bar for b, o in zip(base, (236, 128, 22))]
            row += [clamp(c) for c in mix] + [clamp(alpha * 255)]
        rows.append(row)
    return png(w, h, 6, rows)


def watermark():
    w, h = 260, 450
    top, bottom = (12, 42, 92), (120, 170, 225)
    # 256 colours: 128 shades of the band, and the same 128 slightly lighter for the lines.
    palette = []
    for lighter in (0, 1):
        for i in range(128):
            t = i / 127
            c = [a + (b - a) * t for a, b in zip(top, bottom)]
            if lighter:
                c = [v + (255 - v) * 0.18 for v in c]
            palette.append([clamp(v) for v in c])
    rows = []
    for y in range(h):
        shade = round(127 * y / (h - 1))
        rows.append([shade + 128 if (x + y) % 23 == 0 else shade for x in range(w)])
    return png(w, h, 3, rows, palette)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in (("logo.png", logo()), ("watermark.png", watermark())):
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

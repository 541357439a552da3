#!/usr/bin/env python3
"""Draws the program's artwork: assets/logo.png (256 px, with alpha) and assets/logo.ico.

Plain Python (zlib and struct only), so it runs on any machine with python3.
"""
import os
import struct
import zlib

ACCENT = (8, 127, 196)
DEEP = (8, 43, 82)


def inside_rounded(x, y, size, radius):
    r = radius
    cx = min(max(x, r), size - r)
    cy = min(max(y, r), size - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_z(x, y, size):
    m = size * 0.24          # margin of the letter
    t = size * 0.13          # stroke thickness
    left, right, top, bottom = m, size - m, m, size - m
    if left <= x <= right and top <= y <= top + t:
        return True
    if left <= x <= right and bottom - t <= y <= bottom:
        return True
    # diagonal from the top right to the bottom left, a band of constant width
    if top <= y <= bottom:
        frac = (y - top) / (bottom - top)
        cxd = right - t * 0.55 - frac * (right - left - t * 1.1)
        return abs(x - cxd) <= t * 0.62 and left <= x <= right
    return False


def render(size, samples=4):
    rows = []
    radius = size * 0.28
    for py in range(size):
        row = bytearray()
        for px in range(size):
            cover = 0
            letter = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    if inside_rounded(x, y, size, radius):
                        cover += 1
                        if inside_z(x, y, size):
                            letter += 1
            n = samples * samples
            if cover == 0:
                row += bytes((0, 0, 0, 0))
                continue
            # a soft vertical gradient from the accent to a deeper blue
            g = py / max(size - 1, 1)
            base = [round(ACCENT[i] * (1 - 0.35 * g) + DEEP[i] * 0.35 * g) for i in range(3)]
            w = letter / cover
            color = [round(base[i] * (1 - w) + 255 * w) for i in range(3)]
            row += bytes((*color, round(255 * cover / n)))
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def chevron(width=12, height=8, samples=4, color=(101, 109, 122)):
    """A down-pointing chevron for drop-down boxes."""
    rows = []
    t = 1.7  # stroke width in pixels
    for py in range(height):
        row = bytearray()
        for px in range(width):
            cover = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    # two strokes: (1.5, 2) -> (6, 6.5) -> (10.5, 2)
                    for (x0, y0, x1, y1) in ((1.5, 2.0, 6.0, 6.5), (6.0, 6.5, 10.5, 2.0)):
                        dx, dy = x1 - x0, y1 - y0
                        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
                        if (x - x0 - k * dx) ** 2 + (y - y0 - k * dy) ** 2 <= (t / 2) ** 2:
                            cover += 1
                            break
            row += bytes((*color, round(255 * cover / (samples * samples))))
        rows.append(bytes(row))
    return rows


def check_mark(width=12, height=10, samples=4, color=(255, 255, 255)):
    """A tick for a ticked check box (white, drawn on the accent colour)."""
    rows = []
    t = 2.0  # stroke width in pixels
    for py in range(height):
        row = bytearray()
        for px in range(width):
            cover = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    # two strokes: (1.5, 5) -> (4.5, 8) -> (10.5, 2)
                    for (x0, y0, x1, y1) in ((1.5, 5.0, 4.5, 8.0), (4.5, 8.0, 10.5, 2.0)):
                        dx, dy = x1 - x0, y1 - y0
                        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
                        if (x - x0 - k * dx) ** 2 + (y - y0 - k * dy) ** 2 <= (t / 2) ** 2:
                            cover += 1
                            break
            row += bytes((*color, round(255 * cover / (samples * samples))))
        rows.append(bytes(row))
    return rows


def png_rows(rows, width, height):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
    os.makedirs(out, exist_ok=True)
    big = png(256)
    with open(os.path.join(out, "logo.png"), "wb") as f:
        f.write(big)
    with open(os.path.join(out, "logo.ico"), "wb") as f:
        f.write(ico([(16, png(16)), (32, png(32)), (48, png(48)), (256, big)]))
    with open(os.path.join(out, "chevron-down.png"), "wb") as f:
        f.write(png_rows(chevron(), 12, 8))
    with open(os.path.join(out, "check.png"), "wb") as f:
        f.write(png_rows(check_mark(), 12, 10))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws Vellora's PNG icons (a rounded violet tile with a round face) into packaging/icons/.

Pure standard library, so the icons can be remade anywhere: packaging/make-icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")
SIZES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256, "vellora.png": 64,
         "16x16.png": 16, "24x24.png": 24, "48x48.png": 48, "64x64.png": 64, "256x256.png": 256}


def coverage(inside, x, y, samples=4):
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def pixel(size, x, y):
    s = size
    r = 0.22 * s

    def tile(px, py):
        dx = max(r - px, 0, px - (s - r))
        dy = max(r - py, 0, py - (s - r))
        return dx * dx + dy * dy <= r * r

    def face(px, py):
        return (px - 0.5 * s) ** 2 + (py - 0.54 * s) ** 2 <= (0.3 * s) ** 2

    def eye(px, py):
        return any((px - cx * s) ** 2 + ((py - 0.5 * s) * 0.8) ** 2 <= (0.045 * s) ** 2 for cx in (0.4, 0.6))

    a = coverage(tile, x, y)
    if a == 0:
        return (0, 0, 0, 0)
    t = y / s
    color = (int(124 + 40 * t), int(77 - 20 * t), int(255 - 40 * t))
    f = coverage(face, x, y)
    color = tuple(int(c * (1 - f) + w * f) for c, w in zip(color, (255, 236, 222)))
    e = coverage(eye, x, y) * f
    color = tuple(int(c * (1 - e) + 40 * e) for c in color)
    return color + (int(255 * a),)


def png(size):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row.extend(pixel(size, x, y))
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, size in SIZES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()

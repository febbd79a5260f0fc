#!/usr/bin/env python3
"""Draws the recorder button's two signs as white 64x64 PNGs with soft edges; the interface
tints them. Run from the repository root: tools/icons/recorder_signs.py"""
import math
import struct
import zlib
from pathlib import Path

SIZE = 64


def png(path, coverage):
    rows = b""
    for y in range(SIZE):
        rows += b"\x00"
        for x in range(SIZE):
            a = max(0.0, min(1.0, coverage(x + 0.5, y + 0.5)))
            rows += bytes((255, 255, 255, round(a * 255)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    Path(path).write_bytes(data)


def disc(x, y):  # the record sign
    return 28 - math.hypot(x - 32, y - 32) + 0.5


def rounded_square(x, y):  # the stop sign
    half, r = 22, 6
    qx, qy = max(abs(x - 32) - (half - r), 0), max(abs(y - 32) - (half - r), 0)
    return r - math.hypot(qx, qy) + 0.5


png("assets/icons/rec-record.png", disc)
png("assets/icons/rec-stop.png", rounded_square)

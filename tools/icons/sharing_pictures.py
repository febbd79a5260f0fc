#!/usr/bin/env python3
"""Draws the pictures of the song pages: the catalogue's six avatars as 128x128 PNGs (a
tile-coloured disc with a fine saffron ring, a player's bust in ivory and the sign of what they
play) and a strip of five white stars that the rows tint and fill by the rating. Shapes are
signed distances sampled 4x4 per pixel. Run from the repository root:
tools/icons/sharing_pictures.py"""
import math
import struct
import zlib
from pathlib import Path

SIZE = 128
SS = 4
IVORY = (247, 243, 232)
SAFFRON = (224, 165, 38)
NIGHT = (15, 34, 51)


def hexrgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


def circle(cx, cy, r):
    return lambda x, y: r - math.hypot(x - cx, y - cy)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: (1 - math.hypot((x - cx) / rx, (y - cy) / ry)) * min(rx, ry)


def segment(ax, ay, bx, by, w):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return w / 2 - math.hypot(px - vx * t, py - vy * t)
    return d


def box(cx, cy, hw, hh, r=0.0):
    def d(x, y):
        qx, qy = abs(x - cx) - (hw - r), abs(y - cy) - (hh - r)
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return r - outside - min(max(qx, qy), 0)
    return d


def union(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def ring(cx, cy, r, w):
    return lambda x, y: w / 2 - abs(math.hypot(x - cx, y - cy) - r)


def star(cx, cy, r_out, r_in, points, turn=0.0):
    """A filled star as the intersection-free polygon test by angle (approximate distance)."""
    def d(x, y):
        dx, dy = x - cx, y - cy
        a = math.atan2(dy, dx) - turn
        sector = math.pi / points
        k = (a % (2 * sector)) - sector
        t = abs(k) / sector
        edge = r_in + (r_out - r_in) * (1 - t)
        return edge - math.hypot(dx, dy)
    return d


BUST = union(circle(64, 50, 17), ellipse(64, 104, 34, 28))


def note():  # a quaver beside the shoulder
    return union(ellipse(96, 90, 8, 6), segment(103, 90, 103, 60, 3.5), segment(103, 60, 113, 68, 3.5))


def setar():  # a long-necked lute across the chest
    return union(ellipse(84, 98, 12, 16), segment(80, 84, 106, 38, 4), box(107, 36, 4, 5, 1.5))


def tonbak():  # a goblet drum held in front
    return union(ellipse(64, 96, 18, 7), box(64, 104, 8, 10, 3), ellipse(64, 114, 12, 4))


def microphone():
    return union(ellipse(98, 72, 7, 9), segment(98, 80, 98, 104, 3.5), segment(90, 104, 106, 104, 3.5))


def baton():
    return union(segment(86, 96, 112, 56, 3), circle(86, 96, 4.5))


def crown():
    return star(64, 19, 12, 6, 8, math.pi / 8)


AVATARS = [
    ("avatar_1", "#2FA3A0", note),
    ("avatar_2", "#2E6B57", setar),
    ("avatar_3", "#5B5FA8", tonbak),
    ("avatar_4", "#B5566A", microphone),
    ("avatar_5", "#1E4A68", baton),
    ("avatar_6", "#7A2E3A", crown),
]


def coverage(shape, x, y):
    hits = 0
    for j in range(SS):
        for i in range(SS):
            if shape(x + (i + 0.5) / SS, y + (j + 0.5) / SS) > 0:
                hits += 1
    return hits / (SS * SS)


def over(dst, src, a):
    return tuple(d + (s - d) * a for d, s in zip(dst, src))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    Path(path).write_bytes(data)


def stars(path):
    width, height = 200, 40
    shapes = [star(20 + 40 * i, 21, 18, 7.5, 5, -math.pi / 2 - math.pi / 5) for i in range(5)]
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            a = coverage(shapes[min(4, x // 40)], x, y)
            rows += bytes((255, 255, 255, round(a * 255)))
    write_png(path, width, height, rows)


def draw(path, background, sign):
    disc = circle(64, 64, 62)
    inner = circle(64, 64, 58)
    edge = ring(64, 64, 60, 2.5)
    # The bust stays inside the ring.
    bust = lambda x, y: min(inner(x, y), BUST(x, y))
    sign_shape = sign()
    # The sign sits over the bust with a dark outline, so it reads on the ivory too.
    outline = lambda x, y: sign_shape(x, y) + 2.5
    rows = bytearray()
    bg = hexrgb(background)
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            a = coverage(disc, x, y)
            if a == 0:
                rows += bytes((0, 0, 0, 0))
                continue
            # A soft vertical light on the tile colour.
            k = 0.82 + 0.3 * (1 - y / SIZE)
            colour = tuple(min(255, c * k) for c in bg)
            colour = over(colour, IVORY, coverage(bust, x, y))
            colour = over(colour, NIGHT, coverage(outline, x, y) * 0.85)
            colour = over(colour, SAFFRON, coverage(sign_shape, x, y))
            colour = over(colour, SAFFRON, coverage(edge, x, y))
            rows += bytes((round(colour[0]), round(colour[1]), round(colour[2]), round(a * 255)))
    write_png(path, SIZE, SIZE, rows)


out = Path("assets/icons/avatars")
out.mkdir(parents=True, exist_ok=True)
for name, background, sign in AVATARS:
    draw(out / (name + ".png"), background, sign)
stars(Path("assets/icons/stars5.png"))

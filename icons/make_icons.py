#!/usr/bin/env python3
"""Draws the Vantorel icon and writes it as PNG files beside this script.

The icon: a rounded square with a violet-to-blue gradient, a white "V" drawn as two strokes
that meet at the bottom, and a green presence dot in the upper right corner. Shapes are signed
distance functions, sampled 4 x 4 times per pixel for smooth edges. Only the standard library is
used, so anyone can redraw the files:

    python3 icons/make_icons.py

The Windows build draws the other sizes its icon file holds into a folder of its own:

    python3 icons/make_icons.py --out <folder> 16 24 48   (writes <folder>/icon-16.png, ...)

and the picture beside the installer's finish page, the icon on the window's dark background, as
the 164 x 314 Windows bitmap the installer shows there:

    python3 icons/make_icons.py --side-picture <file.bmp>
"""

import argparse
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4

TOP = (124, 92, 255)      # violet
BOTTOM = (42, 120, 230)   # blue
MARK = (255, 255, 255)
DOT = (61, 220, 132)      # "showing" green
DOT_RING = (13, 13, 18)   # the window's background colour


def rounded_square(x, y, half, radius):
    qx = abs(x) - half + radius
    qy = abs(y) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by, width):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - width


def blend(under, over, alpha):
    """Straight-alpha "over" of one colour with coverage `alpha` on an RGBA pixel."""
    r, g, b, a = under
    out_a = alpha + a * (1.0 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(over[i] * alpha + (r, g, b)[i] * a * (1.0 - alpha)) / out_a for i in range(3)]
    return (mix[0], mix[1], mix[2], out_a)


def shade(x, y):
    """The colour at a point of the unit canvas [-1, 1] x [-1, 1], as straight RGBA."""
    pixel = (0.0, 0.0, 0.0, 0.0)
    if rounded_square(x, y, 0.92, 0.36) <= 0.0:
        t = (y + 1.0) / 2.0
        body = tuple(TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3))
        pixel = blend(pixel, body, 1.0)
    stroke = min(segment(x, y, -0.46, -0.42, 0.0, 0.46, 0.13),
                 segment(x, y, 0.46, -0.42, 0.0, 0.46, 0.13))
    if stroke <= 0.0:
        pixel = blend(pixel, MARK, 1.0)
    dot = math.hypot(x - 0.62, y + 0.62)
    if dot <= 0.30:
        pixel = blend(pixel, DOT_RING, 1.0)
    if dot <= 0.21:
        pixel = blend(pixel, DOT, 1.0)
    return pixel


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = ((px + (sx + 0.5) / SAMPLES) / size) * 2.0 - 1.0
                    y = ((py + (sy + 0.5) / SAMPLES) / size) * 2.0 - 1.0
                    r, g, b, a = shade(x, y)
                    # Averaged premultiplied, so edges do not darken.
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            count = SAMPLES * SAMPLES
            alpha = total[3] / count
            if alpha > 0.0:
                colour = [min(255, round(total[i] / total[3])) for i in range(3)]
            else:
                colour = [0, 0, 0]
            row += bytes(colour) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# The installer's side picture: its size at 96 dots per inch, and where the icon sits in it.
SIDE_WIDTH = 164
SIDE_HEIGHT = 314
SIDE_ICON = 96
SIDE_ICON_TOP = 64
SIDE_TOP = (30, 26, 52)      # the dark background, a violet hint at the top
SIDE_BOTTOM = DOT_RING       # to the window's own background colour at the bottom


def side_picture():
    """The installer's side picture as rows of (r, g, b), top row first."""
    icon = render(SIDE_ICON)
    left = (SIDE_WIDTH - SIDE_ICON) // 2
    rows = []
    for y in range(SIDE_HEIGHT):
        t = y / (SIDE_HEIGHT - 1)
        background = tuple(SIDE_TOP[i] + (SIDE_BOTTOM[i] - SIDE_TOP[i]) * t for i in range(3))
        row = []
        for x in range(SIDE_WIDTH):
            colour = background
            iy, ix = y - SIDE_ICON_TOP, x - left
            if 0 <= iy < SIDE_ICON and 0 <= ix < SIDE_ICON:
                r, g, b, a = icon[iy][ix * 4:ix * 4 + 4]
                alpha = a / 255.0
                colour = tuple(c * alpha + background[i] * (1.0 - alpha)
                               for i, c in enumerate((r, g, b)))
            row.append(tuple(min(255, round(c)) for c in colour))
        rows.append(row)
    return rows


def bmp(rows):
    """A 24-bit Windows bitmap of rows of (r, g, b), top row first."""
    height = len(rows)
    width = len(rows[0])
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    # 2835 pixels per metre: 72 dots per inch, as drawing programs write it.
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data),
                              2835, 2835, 0, 0)
    return file_header + info_header + bytes(data)


def main():
    parser = argparse.ArgumentParser(description="Draws the Vantorel icon as PNG files.")
    parser.add_argument("--out", help="folder for icon-<size>.png files of the sizes given")
    parser.add_argument("sizes", nargs="*", type=int, help="sizes in pixels (with --out)")
    parser.add_argument("--side-picture", help="the installer's side picture, a .bmp file")
    args = parser.parse_args()
    if args.side_picture:
        with open(args.side_picture, "wb") as out:
            out.write(bmp(side_picture()))
        return
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        for size in args.sizes:
            with open(os.path.join(args.out, "icon-%d.png" % size), "wb") as out:
                out.write(png(size, render(size)))
        return
    for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(png(size, render(size)))


if __name__ == "__main__":
    main()

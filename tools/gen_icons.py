#!/usr/bin/env python3
"""Writes the program's icon: assets/icons/clavis.svg and PNGs of it in the usual
sizes (assets/icons/hicolor/NxN/apps/clavis.png), from one description of its shapes,
so the two never disagree. Standard library only.

    tools/gen_icons.py            write the files
    tools/gen_icons.py --check    exit 1 when a file differs from what would be written
"""

import argparse
import os
import struct
import sys
import zlib

from generated_files import write_or_check

SIZES = [16, 24, 32, 48, 64, 128, 256]

# On a 256-unit square: (x, y, w, h, corner radius, colour), drawn in order.
# A dark tile, the gold felt of the fallboard, three white keys and two black ones.
SHAPES = [
    (8, 8, 240, 240, 44, "#1f2229"),
    (28, 56, 200, 10, 3, "#c9a25b"),
    (28, 74, 62, 150, 10, "#ffffff"),
    (97, 74, 62, 150, 10, "#ffffff"),
    (166, 74, 62, 150, 10, "#ffffff"),
    (68, 74, 44, 92, 7, "#16171b"),
    (144, 74, 44, 92, 7, "#16171b"),
]


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for x, y, w, h, r, colour in SHAPES:
        parts.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (x, y, w, h, r, colour))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def inside(px, py, shape):
    x, y, w, h, r, _ = shape
    if px < x or px >= x + w or py < y or py >= y + h:
        return False
    # In a corner square: within the radius of its centre.
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def png(size):
    samples = 4  # per axis, for smooth edges
    scale = 256.0 / size
    rows = []
    for j in range(size):
        row = bytearray([0])  # filter: none
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(samples):
                for si in range(samples):
                    px = (i + (si + 0.5) / samples) * scale
                    py = (j + (sj + 0.5) / samples) * scale
                    colour = None
                    for shape in SHAPES:
                        if inside(px, py, shape):
                            colour = shape[5]
                    if colour:
                        r, g, b = rgb(colour)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 255
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                # Colours weighted by coverage, then un-premultiplied.
                row += bytes([round(acc[0] / n * 255 / alpha), round(acc[1] / n * 255 / alpha),
                              round(acc[2] / n * 255 / alpha), round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out-dir", default=os.path.join(here, "..", "assets", "icons"))
    args = parser.parse_args()
    files = [("clavis.svg", svg().encode())]
    files += [(os.path.join("hicolor", "%dx%d" % (s, s), "apps", "clavis.png"), png(s)) for s in SIZES]
    stale = write_or_check(args.out_dir, files, args.check)
    if stale:
        print("out of date (run tools/gen_icons.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

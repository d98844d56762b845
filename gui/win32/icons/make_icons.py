#!/usr/bin/env python3
"""Makes the Windows icons from the pictures of gui/qt/icons.

    gui/win32/icons/make_icons.py

Needs rsvg-convert (Debian: librsvg2-bin). Each SVG is drawn at every size the window may ask
for (48 x 48 at 96 DPI, larger on finer screens; the program's icon also small) and stored as
32-bit images with alpha (DIB in the .ico; PNG for 256 x 256). The .ico files are checked in, so
the build needs neither tool.
"""
import os
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SVG = os.path.join(HERE, "..", "..", "qt", "icons")
ICONS = {
    "ravlen": [16, 20, 24, 32, 40, 48, 64, 256],
    "connect": [48, 60, 72, 96],
    "disconnect": [48, 60, 72, 96],
}


def render(svg, size):
    return subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg],
                          check=True, capture_output=True).stdout


def rgba_rows(png):
    """The rows of an 8-bit RGBA PNG, top first, as bytes."""
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        data = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", data[:10])
            if depth != 8 or colour != 6:
                sys.exit("unexpected PNG format")
        elif kind == b"IDAT":
            idat += data
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def dib(png):
    width, height, rows = rgba_rows(png)
    pixels = b""
    for row in reversed(rows):  # bottom-up, BGRA
        for x in range(0, len(row), 4):
            r, g, b, a = row[x:x + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytes(mask_stride * height)  # the alpha channel decides; the AND mask is empty
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def write_ico(name, sizes):
    images = []
    for size in sizes:
        png = render(os.path.join(SVG, name + ".svg"), size)
        images.append((size, png if size >= 256 else dib(png)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(os.path.join(HERE, name + ".ico"), "wb") as f:
        f.write(out)


for icon, sizes in ICONS.items():
    write_ico(icon, sizes)

#!/usr/bin/env python3
"""Draws the demo contacts' portrait pictures: a head-and-shoulders shape on a shaded
background with a little sensor noise, so that the JPEG files have the sizes of real contact
photos (a few KB up to about 100 KB). Needs cjpeg (Debian: libjpeg-turbo-progs).

    demo/make_pictures.py demo/pictures
"""
import math
import random
import subprocess
import sys
from pathlib import Path

# name, width, height, background, skin, clothes, hair, noise, JPEG quality
PICTURES = [
    ("thomas", 120, 160, (70, 110, 160), (226, 189, 160), (40, 50, 70), (60, 40, 30), 9, 85),
    ("anke", 240, 320, (180, 200, 170), (240, 205, 180), (150, 40, 60), (200, 160, 90), 5, 80),
    ("erika", 240, 320, (200, 180, 150), (235, 200, 175), (30, 80, 120), (110, 70, 40), 7, 85),
    ("juergen", 360, 480, (120, 120, 130), (210, 170, 140), (90, 90, 60), (150, 150, 150), 8, 85),
    ("oezlem", 480, 640, (90, 140, 120), (200, 160, 120), (200, 120, 40), (30, 25, 20), 9, 90),
]


def pixel(x, y, w, h, bg, skin, clothes, hair, rnd, noise):
    u, v = x / w, y / h
    # head: an ellipse; hair: a larger ellipse behind its top; shoulders: a wide ellipse below
    head = ((u - 0.5) / 0.22) ** 2 + ((v - 0.38) / 0.22) ** 2
    hair_shape = ((u - 0.5) / 0.25) ** 2 + ((v - 0.33) / 0.24) ** 2
    body = ((u - 0.5) / 0.48) ** 2 + ((v - 1.05) / 0.38) ** 2
    if head < 1:
        base, shade = skin, 1.0 - 0.25 * head
    elif hair_shape < 1 and v < 0.42:
        base, shade = hair, 1.0 - 0.2 * hair_shape
    elif body < 1:
        base, shade = clothes, 1.0 - 0.3 * body
    else:
        base, shade = bg, 0.75 + 0.25 * math.cos((u - 0.3) * 2.0) * (1.0 - 0.4 * v)
    return bytes(
        max(0, min(255, int(c * shade + rnd.gauss(0, noise)))) for c in base)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "pictures")
    for name, w, h, bg, skin, clothes, hair, noise, quality in PICTURES:
        rnd = random.Random(name)  # the same picture on every run
        rows = bytearray()
        for y in range(h):
            for x in range(w):
                rows += pixel(x, y, w, h, bg, skin, clothes, hair, rnd, noise)
        ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(rows)
        jpeg = subprocess.run(["cjpeg", "-quality", str(quality), "-optimize"], input=ppm,
                              capture_output=True, check=True).stdout
        (out / (name + ".jpg")).write_bytes(jpeg)
        print(f"{name}.jpg: {w}x{h}, {len(jpeg)} bytes")


if __name__ == "__main__":
    main()

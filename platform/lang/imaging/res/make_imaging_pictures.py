#!/usr/bin/env python3
"""Draws the imaging tool's icons for its language library: the program icon (a disk with a
green arrow), the disk and the volume icons of the disk trees.

Run it again after changing a picture; the files it writes are kept in the tree."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "res"))
from make_pictures import icon_image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def write_icon(path, sizes, pixel_for):
    images = [icon_image(s, pixel_for(s)) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for s, img in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, "wb") as f:
        f.write(header + entries + b"".join(images))


def drive(size, x, y, top, bottom):
    """A grey drive body between rows top and bottom, with a green light."""
    u, v = x / size, y / size
    if 0.08 <= u <= 0.92 and top <= v <= bottom:
        edge = u < 0.13 or u > 0.87 or v < top + 0.05 or v > bottom - 0.05
        if edge:
            return (70, 70, 80, 255)
        if 0.72 <= u <= 0.82 and bottom - 0.17 <= v <= bottom - 0.1:
            return (40, 200, 60, 255)
        shade = int(190 - 60 * (v - top) / (bottom - top))
        return (shade, shade, shade + 10, 255)
    return None


def program(size):
    def pixel(x, y):
        u, v = x / size, y / size
        # a round arrow over the drive: the disk comes back
        c = (u - 0.5) ** 2 + (v - 0.34) ** 2
        if 0.06 < c < 0.1 and not (u > 0.5 and v > 0.3):
            return (30, 150, 50, 255)
        if 0.55 <= u <= 0.78 and 0.26 <= v <= 0.4 and (v - 0.26) < (u - 0.55) * 0.9 + 0.02:
            return (30, 150, 50, 255)
        return drive(size, x, y, 0.58, 0.9) or (0, 0, 0, 0)
    return pixel


def disk(size):
    def pixel(x, y):
        return drive(size, x, y, 0.3, 0.75) or (0, 0, 0, 0)
    return pixel


def volume(size):
    def pixel(x, y):
        u, v = x / size, y / size
        if 0.15 <= u <= 0.85 and 0.2 <= v <= 0.8:
            if u < 0.2 or u > 0.8 or v < 0.25 or v > 0.75:
                return (20, 70, 140, 255)
            return (90, 150, 220, 255) if v < 0.5 else (60, 120, 200, 255)
        return (0, 0, 0, 0)
    return pixel


write_icon(os.path.join(HERE, "Rekovo.ico"), [16, 32, 48], program)
write_icon(os.path.join(HERE, "Disk.ico"), [16, 32], disk)
write_icon(os.path.join(HERE, "Volume.ico"), [16, 32], volume)

#!/usr/bin/env python3
"""Draws the shell's pictures: the splash, the media-tree and toolbar strips, the ribbon's
application icon and the tile icons (language library), and the image-list icons of the program's
own resources (written to app/program/res when run with that folder as the second argument).

Run it again after changing a picture; the files it writes are kept in the tree."""
import colorsys
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "res"))
from make_pictures import bmp_bytes, icon_image  # noqa: E402

MAGENTA = (255, 0, 255)


def write_icon_sizes(path, sizes, pixel_for):
    images = [icon_image(s, pixel_for(s)) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for s, img in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, "wb") as f:
        f.write(header + entries + b"".join(images))


def badge(hue, shape):
    """A rounded badge in the hue with a white mark: 0 disc, 1 square, 2 bar, 3 ring."""
    def for_size(size):
        def pixel(x, y):
            c = (size - 1) / 2.0
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d > size * 0.47:
                return (0, 0, 0, 0)
            r, g, b = colorsys.hsv_to_rgb(hue, 0.65, 0.55 + 0.35 * (1 - y / size))
            base = (int(r * 255), int(g * 255), int(b * 255), 255)
            if d > size * 0.42:
                return (int(r * 150), int(g * 150), int(b * 150), 255)
            u, v = (x - c) / size, (y - c) / size
            mark = ((shape == 0 and u * u + v * v < 0.02) or (shape == 1 and abs(u) < 0.14 and abs(v) < 0.14)
                    or (shape == 2 and abs(v) < 0.07 and abs(u) < 0.25) or (shape == 3 and 0.015 < u * u + v * v < 0.05))
            return (255, 255, 255, 255) if mark else base
        return pixel
    return for_size


def splash(x, y):
    t = y / 440.0
    if 330 <= y <= 334:
        return (230, 230, 240)
    return (int(20 + 30 * t), int(60 + 70 * t), int(120 + 100 * t))


def media_strip(x, y):
    image, px = x // 16, x % 16
    if image == 12:
        # A partial session: the session's picture half filled, the rest an outline.
        if px < 2 or px > 13 or y < 3 or y > 12:
            return MAGENTA
        r, g, b = colorsys.hsv_to_rgb(4 / 12.0, 0.6, 0.8)
        if px <= 7 or px == 13 or y in (3, 12):
            return (int(r * 255), int(g * 255), int(b * 255))
        return (255, 255, 255)
    if px < 2 or px > 13 or y < 3 or y > 12:
        return MAGENTA
    r, g, b = colorsys.hsv_to_rgb(image / 12.0, 0.6, 0.8)
    return (int(r * 255), int(g * 255), int(b * 255))


def toolbar_strip(x, y):
    """New (a page), Open (a folder), Save (a disk), Refresh (arrows)."""
    image, px = x // 16, x % 16
    if image == 0:
        if 3 <= px <= 12 and 1 <= y <= 14:
            return (60, 60, 60) if px in (3, 12) or y in (1, 14) else (255, 255, 255)
    if image == 1:
        if 1 <= px <= 14 and 4 <= y <= 13:
            return (160, 110, 20) if y in (4, 13) or px in (1, 14) else (240, 200, 80)
    if image == 2:
        if 2 <= px <= 13 and 2 <= y <= 13:
            if 5 <= px <= 10 and 2 <= y <= 6:
                return (230, 230, 230)
            return (40, 70, 150)
    if image == 3:
        d = ((px - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
        if 4 <= d <= 6:
            return (30, 140, 60)
    return MAGENTA


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "Splash.bmp"), "wb") as f:
        f.write(bmp_bytes(480, 440, splash))
    with open(os.path.join(here, "MediaTree.bmp"), "wb") as f:
        f.write(bmp_bytes(16 * 13, 16, media_strip))
    with open(os.path.join(here, "Toolbar.bmp"), "wb") as f:
        f.write(bmp_bytes(16 * 4, 16, toolbar_strip))
    write_icon_sizes(os.path.join(here, "AppButton.ico"), [16, 32], badge(0.58, 3))
    for i in range(14):
        write_icon_sizes(os.path.join(here, "Tile%d.ico" % (5850 + i)), [64], badge(i / 14.0, i % 4))
    if len(sys.argv) > 1:
        ids = [3668, 3629, 3642, 3646, 3663, 3683, 3645, 3659, 3660, 3661, 3662, 3654, 3672, 3644, 3689, 3626, 3674,
               3634, 4385, 3675, 3653, 3685, 3673, 3681, 3635, 3669, 3686, 3676, 3648, 3679, 4165, 4234, 4384]
        for n, i in enumerate(ids):
            write_icon_sizes(os.path.join(sys.argv[1], "Icon%d.ico" % i), [16, 32], badge((n * 0.37) % 1.0, n % 4))

#!/usr/bin/env python3
"""Draws the start-up wizard's pictures: the banner over the step panel and the step pictures
(a row of dots, the steps done filled, the current one ringed), six steps for the job paths and
three for the restore path.

Run it again after changing a picture; the files it writes are kept in the tree."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "common", "res"))
from make_pictures import bmp_bytes  # noqa: E402

PANEL = (236, 240, 247)


def banner(x, y):
    t = y / 64.0
    if y >= 61:
        return (120, 140, 175)
    base = (int(25 + 40 * t), int(70 + 60 * t), int(135 + 80 * t))
    # three rising bars as the product's mark
    for i, h in enumerate((18, 28, 38)):
        left = 14 + i * 14
        if left <= x < left + 9 and 52 - h <= y < 52:
            return (240, 244, 250)
    return base


def steps(count, current):
    def pixel(x, y):
        spacing = 150 // count
        for i in range(count):
            cx, cy = spacing // 2 + i * spacing, 11
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if i < current - 1 and d <= 6:
                return (60, 120, 200)
            if i == current - 1:
                if d <= 5:
                    return (30, 150, 70)
                if d <= 8:
                    return (20, 100, 50)
            if i >= current and d <= 6:
                return (190, 198, 210) if d > 4.5 else (250, 250, 252)
        return PANEL
    return pixel


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "Banner5734.bmp"), "wb") as f:
        f.write(bmp_bytes(180, 64, banner))
    for n in range(1, 7):
        with open(os.path.join(here, "Step%d.bmp" % (5749 + n)), "wb") as f:
            f.write(bmp_bytes(150, 22, steps(6, n)))
    for n, bid in ((2, 5756), (3, 5757)):
        with open(os.path.join(here, "Step%d.bmp" % bid), "wb") as f:
            f.write(bmp_bytes(150, 22, steps(3, n)))

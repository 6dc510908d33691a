#!/usr/bin/env python3
"""Draws the UI kit's small pictures (icon, cursor, bitmaps) as Windows resource files.

Run it again after changing a picture; the files it writes are kept in the tree."""
import struct


def bmp_bytes(width, height, pixel):
    """24-bit bottom-up BMP file; pixel(x, y) gives (r, g, b) with y counted from the top."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - width * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def icon_image(size, pixel):
    """32-bit DIB with an AND mask, as an icon or cursor directory entry holds it; pixel gives
    (r, g, b, a)."""
    xor = bytearray()
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        mrow = bytearray(mask_row)
        for x in range(size):
            r, g, b, a = pixel(x, y)
            xor += bytes((b, g, r, a))
            if a == 0:
                mrow[x // 8] |= 0x80 >> (x % 8)
        mask += mrow
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def write_icon(path, size, pixel, hotspot=None):
    image = icon_image(size, pixel)
    kind = 2 if hotspot else 1
    planes, bits = (hotspot if hotspot else (1, 32))
    header = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, planes, bits, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def info_icon(x, y):
    cx = cy = 15.5
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if d > 14.5:
        return (0, 0, 0, 0)
    if d > 13.0:
        return (20, 60, 140, 255)
    # the letter i in white
    if 14 <= x <= 17 and (7 <= y <= 10 or 13 <= y <= 24):
        return (255, 255, 255, 255)
    return (40, 100, 200, 255)


HAND = [
    "......XX........",
    ".....X..X.......",
    ".....X..X.......",
    ".....X..X.......",
    ".....X..XXX.....",
    ".....X..X..XXX..",
    "..XX.X..X..X..X.",
    ".X..XX........X.",
    ".X...X........X.",
    "..X...........X.",
    "..X...........X.",
    "...X.........X..",
    "...X.........X..",
    "....X.......X...",
    ".....X......X...",
    ".....XXXXXXXX...",
]


def hand_cursor(x, y):
    gx, gy = x // 2, y // 2
    c = HAND[gy][gx]
    if c == "X":
        return (0, 0, 0, 255)
    # fill the inside of the outline with white
    row = HAND[gy]
    if "X" in row[:gx] and "X" in row[gx:] and gy >= 1:
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


MAGENTA = (255, 0, 255)


TICK = ((4, 7), (5, 8), (6, 9), (7, 8), (8, 7), (9, 6), (10, 5), (11, 4))


def checks(x, y):
    """The check pictures of the selection panes, 16 pixels each, by number: 0 empty, 1 not
    included (empty box), 2 included (ticked box), 3 not included with marks below (box with a
    green square), 4 included with marks below (ticked box on grey), 5 and 6 no box (empty), 7 to
    10 the browse pictures of mark mode: 7 not marked (empty circle), 8 path not found (grey
    circle), 9 marks below (circle with a small dot), 10 marked (circle with a large dot). The
    tile control draws 1 and 2."""
    image, px = x // 16, x % 16
    if image in (0, 5, 6):
        return MAGENTA
    if image >= 7:
        d = ((px - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
        if d > 6.5:
            return MAGENTA
        ring = (128, 128, 128) if image == 8 else (28, 81, 128)
        if d > 5.3:
            return ring
        if image == 9 and d < 1.8:
            return (40, 140, 40)
        if image == 10 and d < 3.2:
            return (0, 0, 0)
        return (212, 208, 200) if image == 8 else (255, 255, 255)
    if px < 2 or px > 13 or y < 2 or y > 13:
        return MAGENTA
    if px in (2, 13) or y in (2, 13):
        return (28, 81, 128)
    inside = (200, 200, 200) if image == 4 else (255, 255, 255)
    if image in (2, 4):
        for a, b in TICK:
            if px == a and b <= y <= b + 2:
                return (0, 0, 0)
    if image == 3 and 5 <= px <= 10 and 5 <= y <= 10:
        return (40, 140, 40)
    return inside


def logo(x, y):
    """A 120 x 40 plate with the product's colours; magenta around it is transparent."""
    if x < 2 or x > 117 or y < 2 or y > 37:
        return MAGENTA
    t = x / 120.0
    return (int(30 + 20 * t), int(90 + 60 * t), int(160 + 80 * t))


if __name__ == "__main__":
    write_icon("GenericMsg.ico", 32, info_icon)
    write_icon("Hand.cur", 32, hand_cursor, hotspot=(10, 0))
    with open("Checks.bmp", "wb") as f:
        f.write(bmp_bytes(176, 16, checks))
    with open("Logo.bmp", "wb") as f:
        f.write(bmp_bytes(120, 40, logo))

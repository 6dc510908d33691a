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


# The product's logo: a light plate with the mark (a circular arrow on a blue disc) and the
# product's name, drawn from strokes and sampled 4 x 4 per pixel against the plate's own colour,
# so no edge takes the transparent magenta into its blend; only the plate's rounded corners are
# magenta (transparent on the button).
LOGO_W, LOGO_H = 188, 60
PLATE = (250, 251, 253)
PLATE_EDGE = (176, 192, 214)
NAME = (22, 58, 124)
LINE = (58, 104, 160)


def arc(cx, cy, r, a0, a1, steps=24, ry=None):
    """Points of an arc from angle a0 to a1 (degrees, counter-clockwise, y up)."""
    import math
    ry = r if ry is None else ry
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


# Glyphs as polylines in a box whose capitals are 1 high (y up from the base line), with their
# advance widths; the lower-case bowls are circles of radius 0.25 on the base line.
BOWL = arc(0.25, 0.275, 0.25, 0, 360)
GLYPHS = {
    "Z": (0.62, [[(0, 1), (0.6, 1), (0, 0), (0.6, 0)]]),
    "e": (0.52, [[(0.02, 0.28), (0.5, 0.28)] + arc(0.25, 0.275, 0.25, 0, 320)[1:]]),
    "l": (0.12, [[(0.05, 0), (0.05, 1.05)]]),
    "q": (0.52, [BOWL, [(0.5, 0.55), (0.5, -0.3)]]),
    "O": (0.74, [arc(0.35, 0.5, 0.33, 0, 360, 40, 0.5)]),
    "n": (0.48, [[(0.02, 0), (0.02, 0.55)], [(0.02, 0.33)] + arc(0.24, 0.31, 0.22, 170, 0) + [(0.46, 0)]]),
    "i": (0.12, [[(0.05, 0), (0.05, 0.55)], [(0.05, 0.76), (0.05, 0.8)]]),
    "B": (0.62, [[(0.3, 0.52), (0.02, 0.52), (0.02, 1), (0.3, 1)] + arc(0.3, 0.76, 0.24, 90, -90)[1:],
                 [(0.02, 0.52), (0.02, 0), (0.33, 0)] + arc(0.33, 0.26, 0.26, -90, 90)[1:] + [(0.02, 0.52)]]),
    "a": (0.52, [BOWL, [(0.5, 0.55), (0.5, 0)]]),
    "c": (0.5, [arc(0.25, 0.275, 0.25, 40, 320)]),
    "k": (0.46, [[(0.02, 0), (0.02, 1)], [(0.42, 0.55), (0.02, 0.2)], [(0.15, 0.31), (0.44, 0)]]),
    "u": (0.48, [[(0.02, 0.55), (0.02, 0.22)] + arc(0.24, 0.22, 0.22, 180, 360)[1:], [(0.46, 0.55), (0.46, 0)]]),
    "p": (0.52, [BOWL, [(0.02, 0.55), (0.02, -0.3)]]),
    " ": (0.3, []),
}


def text_strokes(text, x, base, size, gap=0.16):
    """Segments of the text in pixels: capitals size high, the base line at y = base (y down)."""
    segments = []
    for ch in text:
        width, lines = GLYPHS[ch]
        for line in lines:
            pts = [(x + px * size, base - py * size) for px, py in line]
            segments += list(zip(pts, pts[1:]))
        x += (width + gap) * size
    return segments


def seg_distance(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    d2 = dx * dx + dy * dy
    t = 0.0 if d2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / d2))
    qx, qy = ax + t * dx, ay + t * dy
    return ((px - qx) ** 2 + (py - qy) ** 2) ** 0.5


def make_logo():
    """The logo's rows of (r, g, b), top first."""
    import math
    name = text_strokes("Zelq", 64, 29, 21)
    line = text_strokes("Online Backup", 64, 50, 13)
    # The mark: a disc, and on it a white ring open at the upper right whose end carries the
    # arrow's head.
    cx, cy, radius = 31.0, 30.0, 24.0
    ring = arc(cx, cy, 13.0, 60, 390, 48)
    ring = [(px, 2 * cy - py) for px, py in ring]  # y down
    ring_segments = list(zip(ring, ring[1:]))
    # The head points along the ring's turn at its end (30 degrees, y down from here on).
    end = ring[-1]
    along = (-math.sin(math.radians(30)), -math.cos(math.radians(30)))
    across = (math.cos(math.radians(30)), -math.sin(math.radians(30)))
    head = [(end[0] + 9.0 * along[0], end[1] + 9.0 * along[1]),
            (end[0] + 7.0 * across[0] - 1.0 * along[0], end[1] + 7.0 * across[1] - 1.0 * along[1]),
            (end[0] - 7.0 * across[0] - 1.0 * along[0], end[1] - 7.0 * across[1] - 1.0 * along[1])]

    def in_triangle(px, py, t):
        (x1, y1), (x2, y2), (x3, y3) = t
        d1 = (px - x2) * (y1 - y2) - (x1 - x2) * (py - y2)
        d2 = (px - x3) * (y2 - y3) - (x2 - x3) * (py - y3)
        d3 = (px - x1) * (y3 - y1) - (x3 - x1) * (py - y1)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)

    def near(segments, px, py, half):
        return any(seg_distance(px, py, a, b) <= half for a, b in segments)

    def colour_at(px, py):
        d = math.hypot(px - cx, py - cy)
        if d <= radius:
            if near(ring_segments, px, py, 2.6) or in_triangle(px, py, head):
                return (255, 255, 255)
            t = (py - (cy - radius)) / (2 * radius)
            return (int(40 + 10 * t), int(130 - 60 * t), int(215 - 45 * t))
        if near(name, px, py, 1.6):
            return NAME
        if near(line, px, py, 0.95):
            return LINE
        return PLATE

    def inside_plate(px, py, r=3.0):
        qx = min(max(px, r), LOGO_W - r)
        qy = min(max(py, r), LOGO_H - r)
        return math.hypot(px - qx, py - qy) <= r

    rows = []
    samples = [(i + 0.5) / 4 for i in range(4)]
    for y in range(LOGO_H):
        row = []
        for x in range(LOGO_W):
            if not inside_plate(x + 0.5, y + 0.5):
                row.append(MAGENTA)
                continue
            if not inside_plate(x + 0.5, y + 0.5, 2.0) or x == 0 or y == 0 or x == LOGO_W - 1 or y == LOGO_H - 1:
                row.append(PLATE_EDGE)
                continue
            acc = [0, 0, 0]
            for sy in samples:
                for sx in samples:
                    c = colour_at(x + sx, y + sy)
                    for k in range(3):
                        acc[k] += c[k]
            row.append(tuple(v // 16 for v in acc))
        rows.append(row)
    return rows


if __name__ == "__main__":
    write_icon("GenericMsg.ico", 32, info_icon)
    write_icon("Hand.cur", 32, hand_cursor, hotspot=(10, 0))
    with open("Checks.bmp", "wb") as f:
        f.write(bmp_bytes(176, 16, checks))
    logo = make_logo()
    with open("Logo.bmp", "wb") as f:
        f.write(bmp_bytes(LOGO_W, LOGO_H, lambda x, y: logo[y][x]))

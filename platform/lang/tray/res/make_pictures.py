#!/usr/bin/env python3
# Draws the tray controller's icons and bitmaps (run it again after changing a picture here):
# the notification-area states, the animation frames, the toasts' link icons, close button and
# tick boxes. Icons are 16x16 and 32x32 (24x24 for the link icons), 32-bit with alpha.
import math, os, struct

HERE = os.path.dirname(os.path.abspath(__file__))


def blend(dst, src):
    sa = src[3] / 255.0
    da = dst[3] / 255.0
    oa = sa + da * (1 - sa)
    if oa == 0:
        return (0, 0, 0, 0)
    c = [int((src[i] * sa + dst[i] * da * (1 - sa)) / oa) for i in range(3)]
    return (c[0], c[1], c[2], int(oa * 255))


def cover(f, x, y, n=4):
    # Fraction of pixel (x, y) inside the shape f (supersampled).
    hits = 0
    for i in range(n):
        for j in range(n):
            if f(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[bg for _ in range(w)] for _ in range(h)]

    def fill(self, f, rgb):
        for y in range(self.h):
            for x in range(self.w):
                c = cover(f, x, y)
                if c > 0:
                    self.px[y][x] = blend(self.px[y][x], (rgb[0], rgb[1], rgb[2], int(255 * c)))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def seg(ax, ay, bx, by, w):
    def f(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return f


def tri(ax, ay, bx, by, cx, cy):
    def s(px, py, qx, qy, rx, ry):
        return (px - rx) * (qy - ry) - (qx - rx) * (py - ry)
    def f(x, y):
        d1, d2, d3 = s(x, y, ax, ay, bx, by), s(x, y, bx, by, cx, cy), s(x, y, cx, cy, ax, ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return f


def sector(cx, cy, r0, r1, a0, a1):
    def f(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not (r0 * r0 <= d2 <= r1 * r1):
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (a - a0) % 360 <= (a1 - a0) % 360
    return f


def dib(c, with_mask):
    # BITMAPINFOHEADER + bottom-up BGRA rows (+ AND mask for icons).
    w, h = c.w, c.h
    rows = b''.join(bytes(b for p in c.px[y] for b in (p[2], p[1], p[0], p[3])) for y in reversed(range(h)))
    if not with_mask:
        return struct.pack('<IiiHHIIiiII', 40, w, h, 1, 32, 0, len(rows), 2835, 2835, 0, 0) + rows
    stride = ((w + 31) // 32) * 4
    mask = b''
    for y in reversed(range(h)):
        bits = 0
        row = bytearray(stride)
        for x in range(w):
            if c.px[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    return struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0) + rows + mask


def write_ico(name, canvases):
    images = [dib(c, True) for c in canvases]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, img in zip(canvases, images):
        out += struct.pack('<BBBBHHII', c.w % 256, c.h % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    out += b''.join(images)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(out)


def write_bmp(name, c):
    # 24-bit bitmap (the toasts' pictures use a transparent colour, not alpha).
    w, h = c.w, c.h
    stride = (w * 3 + 3) & ~3
    rows = b''
    for y in reversed(range(h)):
        row = bytes(b for p in c.px[y] for b in (p[2], p[1], p[0]))
        rows += row + b'\0' * (stride - len(row))
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows)


def icon(draw, sizes=(16, 32)):
    out = []
    for s in sizes:
        c = Canvas(s, s)
        draw(c, s / 16.0)
        out.append(c)
    return out


def state(body, mark):
    def draw(c, k):
        c.fill(disc(8 * k, 8 * k, 7.5 * k), (40, 40, 40))
        c.fill(disc(8 * k, 8 * k, 6.5 * k), body)
        mark(c, k)
    return draw


def check_mark(c, k, rgb=(255, 255, 255), w=1.9):
    c.fill(seg(4.5 * k, 8.3 * k, 7 * k, 10.8 * k, w * k), rgb)
    c.fill(seg(7 * k, 10.8 * k, 11.5 * k, 5.2 * k, w * k), rgb)


def cross_mark(c, k, rgb=(255, 255, 255), w=1.9):
    c.fill(seg(5 * k, 5 * k, 11 * k, 11 * k, w * k), rgb)
    c.fill(seg(11 * k, 5 * k, 5 * k, 11 * k, w * k), rgb)


def none_mark(c, k):
    c.fill(ring(8 * k, 8 * k, 2.2 * k, 3.6 * k), (235, 235, 235))


def warning(c, k):
    c.fill(tri(8 * k, 0.8 * k, 15.4 * k, 14.6 * k, 0.6 * k, 14.6 * k), (60, 50, 0))
    c.fill(tri(8 * k, 2.6 * k, 14 * k, 13.6 * k, 2 * k, 13.6 * k), (250, 200, 20))
    c.fill(seg(8 * k, 6 * k, 8 * k, 9.6 * k, 1.8 * k), (40, 30, 0))
    c.fill(disc(8 * k, 11.8 * k, 1.0 * k), (40, 30, 0))


def frame(n):
    def draw(c, k):
        c.fill(disc(8 * k, 8 * k, 7.5 * k), (20, 50, 110))
        c.fill(disc(8 * k, 8 * k, 6.5 * k), (50, 120, 220))
        a0 = n * 90 - 90
        c.fill(sector(8 * k, 8 * k, 3 * k, 6 * k, a0, a0 + 100), (255, 255, 255))
        c.fill(disc(8 * k, 8 * k, 1.5 * k), (255, 255, 255))
    return draw


write_ico('Idle3664.ico', icon(state((120, 120, 120), none_mark)))
write_ico('Ok4228.ico', icon(state((40, 160, 60), check_mark)))
write_ico('Warnings4229.ico', icon(warning))
write_ico('Errors4230.ico', icon(state((200, 40, 40), cross_mark)))
for i, n in enumerate((4620, 4622, 4623, 4624)):
    write_ico('Busy%d.ico' % n, icon(frame(i)))
write_ico('Yes3667.ico', icon(state((40, 160, 60), check_mark), sizes=(16, 24, 32)))
write_ico('No4270.ico', icon(state((200, 40, 40), cross_mark), sizes=(16, 24, 32)))

# Close button: three 13x13 pictures side by side (normal, hot, pressed) on black (transparent).
close = Canvas(39, 13, (0, 0, 0, 255))
for i, rgb in enumerate(((200, 200, 200), (255, 255, 255), (255, 120, 120))):
    ox = 13 * i
    close.fill(lambda x, y, ox=ox: 0 <= x - ox < 13 and (seg(ox + 3, 3, ox + 10, 10, 2)(x, y) or seg(ox + 10, 3, ox + 3, 10, 2)(x, y)), rgb)
write_bmp('Close4167.bmp', close)


# Tick boxes: two 16x16 pictures (normal, hot) on magenta (transparent).
def tick_box(ticked):
    c = Canvas(32, 16, (255, 0, 255, 255))
    for i, frame_rgb in enumerate(((200, 200, 200), (255, 255, 255))):
        ox = 16 * i
        c.fill(lambda x, y, ox=ox: ox + 1 <= x < ox + 15 and 1 <= y < 15 and not (ox + 2.5 <= x < ox + 13.5 and 2.5 <= y < 13.5), frame_rgb)
        c.fill(lambda x, y, ox=ox: ox + 2.5 <= x < ox + 13.5 and 2.5 <= y < 13.5, (70, 70, 70))
        if ticked:
            c.fill(lambda x, y, ox=ox: seg(ox + 4.5, 8, ox + 7, 10.8, 2)(x, y) or seg(ox + 7, 10.8, ox + 11.5, 5, 2)(x, y), (255, 255, 255))
    return c


write_bmp('Ticked4267.bmp', tick_box(True))
write_bmp('Unticked4268.bmp', tick_box(False))

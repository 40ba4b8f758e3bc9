#!/usr/bin/env python3
"""Draws the image strip of the continuous highlight rules: 52 icons of
16 x 16 pixels side by side (832 x 16), written as an RGBA PNG.

    python3 scripts/make_highlight_images.py [output.png]
    python3 scripts/make_highlight_images.py --check [file.png]

Without a file it writes assets/highlight_images.png; --check instead
compares the pixels of the file with what the script draws and exits 1 when
they differ. The icons are
plain geometric drawings made here: every shape is sampled 4 x 4 times per
pixel and laid over the pixels below it. Only the standard library is used,
and the same script always writes the same bytes.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 16
COUNT = 52
SUB = 4  # samples per pixel along each axis


# --- shapes: each is a function (x, y) -> bool in pixel coordinates --------

def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                if x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                    result = not result
        return result
    return inside


def seg_dist(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py)


def inset(points, margin):
    """The polygon less a band of the given width along its edges."""
    inner = polygon(points)
    n = len(points)

    def inside(x, y):
        if not inner(x, y):
            return False
        return all(seg_dist(x, y, points[i], points[(i + 1) % n]) >= margin for i in range(n))
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def sector(cx, cy, r, sweep):
    """A pie slice from twelve o'clock clockwise over sweep degrees."""
    def inside(x, y):
        if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
            return False
        angle = math.degrees(math.atan2(x - cx, cy - y)) % 360
        return angle <= sweep
    return inside


def stroke(points, width):
    half = width / 2

    def inside(x, y):
        return any(seg_dist(x, y, points[i], points[i + 1]) <= half
                   for i in range(len(points) - 1))
    return inside


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def rotated(points, degrees, cx=8.0, cy=8.0):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in points]


# --- colours --------------------------------------------------------------

def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


GREEN, GREEN_D = hexrgb("2EA03C"), hexrgb("1B6B25")
RED, RED_D = hexrgb("D92B2B"), hexrgb("8C1515")
YELLOW, YELLOW_D = hexrgb("F2C21B"), hexrgb("A8800C")
GREY, GREY_D = hexrgb("9A9A9A"), hexrgb("5E5E5E")
PINK, PINK_D = hexrgb("F08CA0"), hexrgb("B05060")
LIGHT, LIGHT_D = hexrgb("D2D2D2"), hexrgb("9A9A9A")
DARK, DARK_D = hexrgb("555555"), hexrgb("2E2E2E")
BLACK, BLACK_D = hexrgb("202020"), hexrgb("000000")
BLUE = hexrgb("2A6EC8")
OFF = hexrgb("D4D4D4")
WHITE = hexrgb("FFFFFF")
FRAME = hexrgb("303030")
GOLD, GOLD_D = hexrgb("F5B81B"), hexrgb("B07A00")


# --- drawing --------------------------------------------------------------

class Icon:
    def __init__(self):
        # straight-alpha RGBA, floats
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(SIZE)] for _ in range(SIZE)]

    def fill(self, shape, colour, alpha=1.0):
        """Lays the shape over the icon; colour is an (r, g, b) or a function
        of the sample point giving one."""
        for j in range(SIZE):
            for i in range(SIZE):
                hits = 0
                acc = [0.0, 0.0, 0.0]
                for sj in range(SUB):
                    for si in range(SUB):
                        x = i + (si + 0.5) / SUB
                        y = j + (sj + 0.5) / SUB
                        if shape(x, y):
                            hits += 1
                            c = colour(x, y) if callable(colour) else colour
                            for k in range(3):
                                acc[k] += c[k]
                if hits == 0:
                    continue
                cover = alpha * hits / (SUB * SUB)
                src = tuple(acc[k] / hits for k in range(3))
                r, g, b, a = self.px[j][i]
                out_a = cover + a * (1 - cover)
                if out_a <= 0:
                    continue
                blend = tuple((src[k] * cover + (r, g, b)[k] * a * (1 - cover)) / out_a
                              for k in range(3))
                self.px[j][i] = (blend[0], blend[1], blend[2], out_a)


def outlined(icon, points, colour, edge, width=1.0):
    icon.fill(polygon(points), edge)
    icon.fill(inset(points, width), colour)


def shaded(cx, cy, r, base, rim):
    """A ball's colour: a light spot up left, darker towards the rim."""
    def colour(x, y):
        d = math.hypot(x - cx, y - cy) / r
        c = mix(base, rim, max(0.0, d - 0.55) / 0.45 * 0.8)
        spot = math.hypot(x - (cx - r * 0.35), y - (cy - r * 0.4)) / r
        return mix(c, WHITE, max(0.0, 0.55 - spot) * 1.1)
    return colour


ARROW = [(-6.5, -2.6), (0.5, -2.6), (0.5, -6.8), (7.2, 0), (0.5, 6.8), (0.5, 2.6), (-6.5, 2.6)]
DIRECTIONS = {"up": -90, "down": 90, "right": 0, "upright": -45, "downright": 45}


def arrow(colour, edge, direction):
    icon = Icon()
    outlined(icon, rotated(ARROW, DIRECTIONS[direction]), colour, edge)
    return icon


def ball(base, rim, r=6.6):
    icon = Icon()
    icon.fill(circle(8, 8, r), rim)
    icon.fill(circle(8, 8, r - 0.9), shaded(8, 8, r, base, rim))
    return icon


def quarters(sweep):
    icon = Icon()
    icon.fill(circle(8, 8, 6.8), DARK_D)
    icon.fill(circle(8, 8, 5.6), WHITE)
    if sweep:
        icon.fill(sector(8, 8, 5.6, sweep), DARK)
    return icon


def signal(lit):
    icon = Icon()
    for k in range(4):
        x0 = 1.0 + k * 3.7
        top = 12.5 - (k + 1) * 2.8
        icon.fill(rect(x0, top, x0 + 2.6, 14.5), BLUE if k < lit else OFF)
    return icon


def squares(filled):
    icon = Icon()
    # clockwise from the top left
    places = [(1.5, 1.5), (8.5, 1.5), (8.5, 8.5), (1.5, 8.5)]
    for k, (x, y) in enumerate(places):
        icon.fill(rect(x, y, x + 6, y + 6), DARK_D)
        icon.fill(rect(x + 1, y + 1, x + 5, y + 5), BLUE if k < filled else WHITE)
    return icon


def warning():
    icon = Icon()
    outlined(icon, [(8, 1.2), (15.2, 14.6), (0.8, 14.6)], YELLOW, YELLOW_D, 1.1)
    icon.fill(rounded(7.1, 5.2, 8.9, 10.4, 0.8), BLACK)
    icon.fill(circle(8, 12.5, 1.0), BLACK)
    return icon


def diamond():
    icon = Icon()
    outlined(icon, [(8, 0.8), (15.2, 8), (8, 15.2), (0.8, 8)], RED, RED_D, 1.1)
    return icon


def flag(colour, edge):
    icon = Icon()
    icon.fill(rect(2.6, 1.2, 4.1, 15.2), DARK)
    outlined(icon, [(4.1, 1.8), (14.6, 1.8), (11.8, 5.6), (14.6, 9.4), (4.1, 9.4)], colour, edge)
    return icon


def light(colour):
    icon = Icon()
    icon.fill(rounded(2.4, 0.6, 13.6, 15.4, 3.0), FRAME)
    icon.fill(circle(8, 8, 4.4), shaded(8, 8, 4.4, colour, mix(colour, BLACK, 0.45)))
    return icon


TICK = [(4.3, 8.3), (7.0, 11.0), (11.8, 5.0)]
CROSS_A = [(5.2, 5.2), (10.8, 10.8)]
CROSS_B = [(10.8, 5.2), (5.2, 10.8)]


def circled(kind):
    icon = Icon()
    colour, edge = {"tick": (GREEN, GREEN_D), "bang": (YELLOW, YELLOW_D),
                    "cross": (RED, RED_D)}[kind]
    icon.fill(circle(8, 8, 7.4), edge)
    icon.fill(circle(8, 8, 6.4), colour)
    if kind == "tick":
        icon.fill(stroke(TICK, 2.2), WHITE)
    elif kind == "cross":
        icon.fill(stroke(CROSS_A, 2.2), WHITE)
        icon.fill(stroke(CROSS_B, 2.2), WHITE)
    else:
        icon.fill(rounded(7.0, 3.4, 9.0, 9.6, 0.9), BLACK)
        icon.fill(circle(8, 12.0, 1.15), BLACK)
    return icon


def symbol(kind):
    icon = Icon()
    if kind == "tick":
        points = [(2.2, 8.4), (6.3, 12.6), (13.8, 3.4)]
        icon.fill(stroke(points, 3.6), GREEN_D)
        icon.fill(stroke(points, 2.2), GREEN)
    elif kind == "cross":
        for line in ([(3.2, 3.2), (12.8, 12.8)], [(12.8, 3.2), (3.2, 12.8)]):
            icon.fill(stroke(line, 3.8), RED_D)
        for line in ([(3.2, 3.2), (12.8, 12.8)], [(12.8, 3.2), (3.2, 12.8)]):
            icon.fill(stroke(line, 2.4), RED)
    else:
        icon.fill(rounded(6.0, 0.8, 10.0, 10.6, 1.6), YELLOW_D)
        icon.fill(rounded(6.9, 1.7, 9.1, 9.7, 1.0), YELLOW)
        icon.fill(circle(8, 13.4, 2.0), YELLOW_D)
        icon.fill(circle(8, 13.4, 1.1), YELLOW)
    return icon


def star_points(cx=8.0, cy=8.6, outer=7.6, inner=3.1):
    points = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = math.radians(-90 + k * 36)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def star(part):
    icon = Icon()
    points = star_points()
    icon.fill(polygon(points), GOLD_D)
    inner = inset(points, 1.0)
    if part == "full":
        icon.fill(inner, GOLD)
    else:
        icon.fill(inner, WHITE)
        if part == "half":
            icon.fill(both(inner, lambda x, y: x <= 8.0), GOLD)
    return icon


def triangle(points, colour, edge):
    icon = Icon()
    outlined(icon, points, colour, edge)
    return icon


def dash():
    icon = Icon()
    icon.fill(rect(1.5, 5.8, 14.5, 10.2), YELLOW_D)
    icon.fill(rect(2.5, 6.8, 13.5, 9.2), YELLOW)
    return icon


def icons():
    out = []
    for colour, edge in ((None, None), (GREY, GREY_D)):
        for k, direction in enumerate(("up", "down", "right", "upright", "downright")):
            if colour is None:
                c, e = [(GREEN, GREEN_D), (RED, RED_D), (YELLOW, YELLOW_D),
                        (YELLOW, YELLOW_D), (YELLOW, YELLOW_D)][k]
            else:
                c, e = colour, edge
            out.append(arrow(c, e, direction))                         # 0-9
    out += [ball(RED, RED_D), ball(PINK, PINK_D), ball(LIGHT, LIGHT_D),
            ball(DARK, DARK_D)]                                        # 10-13
    out += [quarters(270), quarters(180), quarters(90), quarters(0)]   # 14-17
    out += [signal(n) for n in (4, 3, 2, 1, 0)]                        # 18-22
    out += [squares(n) for n in (4, 3, 2, 1, 0)]                       # 23-27
    out += [ball(GREEN, GREEN_D, 5.6), ball(YELLOW, YELLOW_D, 5.6),
            ball(RED, RED_D, 5.6), ball(BLACK, BLACK_D, 5.6)]          # 28-31
    out += [warning(), diamond()]                                      # 32-33
    out += [flag(GREEN, GREEN_D), flag(YELLOW, YELLOW_D), flag(RED, RED_D)]  # 34-36
    out += [light(GREEN), light(YELLOW), light(RED)]                   # 37-39
    out += [circled("tick"), circled("bang"), circled("cross")]        # 40-42
    out += [symbol("tick"), symbol("bang"), symbol("cross")]           # 43-45
    out += [star("full"), star("half"), star("empty")]                 # 46-48
    out += [triangle([(8, 2.4), (14.6, 12.6), (1.4, 12.6)], GREEN, GREEN_D),
            dash(),
            triangle([(1.4, 3.4), (14.6, 3.4), (8, 13.6)], RED, RED_D)]  # 49-51
    assert len(out) == COUNT
    return out


def scanlines(rows):
    return b"".join(b"\x00" + bytes(row) for row in rows)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = scanlines(rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def read_scanlines(path):
    """The unfiltered scanlines of a PNG this script wrote (filter 0 only)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return header, zlib.decompress(idat)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    target = args[0] if args else os.path.join(top, "assets", "highlight_images.png")
    rows = draw_rows()
    if check:
        header, lines = read_scanlines(target)
        want = struct.pack(">IIBBBBB", SIZE * COUNT, SIZE, 8, 6, 0, 0, 0)
        if header != want or lines != scanlines(rows):
            print("%s differs from what %s draws" % (target, os.path.basename(__file__)))
            sys.exit(1)
        return
    data = png(SIZE * COUNT, SIZE, rows)
    tmp = target + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, target)


def draw_rows():
    strip = icons()
    rows = []
    for j in range(SIZE):
        row = []
        for icon in strip:
            for i in range(SIZE):
                r, g, b, a = icon.px[j][i]
                if a <= 0:
                    row += [0, 0, 0, 0]
                else:
                    row += [round(r), round(g), round(b), round(a * 255)]
        rows.append(row)
    return rows


if __name__ == "__main__":
    main()

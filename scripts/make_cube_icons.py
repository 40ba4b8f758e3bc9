#!/usr/bin/python3
"""Draws the cube icons a user picks for a cube: 55 icons of 48 x 48 pixels
side by side (2640 x 48), written as an RGBA PNG.

    /usr/bin/python3 scripts/make_cube_icons.py [output.png]
    /usr/bin/python3 scripts/make_cube_icons.py --check [file.png]

Without a file it writes assets/cube_icons.png; --check instead compares the
pixels of the file with what the script draws and exits 1 when they differ.

Eleven motifs in five colours: icon i shows motif i // 5 in colour i % 5, so
icon 0, the icon of a new cube, is the blue cube. Motifs: 0 cube, 1 bar
chart, 2 pie chart, 3 line chart, 4 database, 5 globe, 6 report, 7 people,
8 coins, 9 calendar, 10 parcel. Colours: 0 blue, 1 green, 2 orange, 3 red,
4 purple. Every icon is drawn four times as large with Pillow (Debian's
python3-pil) and reduced by averaging, which smooths the edges; the same
Pillow draws the same pixels.
"""

import os
import sys

from PIL import Image, ImageDraw

SIZE = 48
COUNT = 55
SCALE = 4  # drawn at SCALE times the size, then reduced

# base, light, dark
COLOURS = [
    ((46, 110, 200), (125, 172, 235), (24, 62, 128)),    # blue
    ((44, 158, 78), (132, 210, 142), (22, 98, 44)),      # green
    ((238, 138, 28), (250, 196, 112), (168, 88, 10)),    # orange
    ((208, 48, 48), (240, 130, 122), (132, 24, 24)),     # red
    ((128, 80, 190), (186, 152, 226), (78, 44, 124)),    # purple
]
INK = (58, 58, 58, 255)
GREY = (150, 150, 150, 255)
LIGHT_GREY = (218, 218, 218, 255)
PAPER = (252, 252, 252, 255)


def rgba(c):
    return tuple(c) + (255,)


class Pen:
    """Drawing in icon units (0..48); every coordinate is scaled up."""

    def __init__(self, draw):
        self.d = draw

    @staticmethod
    def p(points):
        return [(x * SCALE, y * SCALE) for x, y in points]

    @staticmethod
    def box(x0, y0, x1, y1):
        return [x0 * SCALE, y0 * SCALE, x1 * SCALE, y1 * SCALE]

    def polygon(self, points, fill, edge=None, width=1.0):
        self.d.polygon(self.p(points), fill=fill)
        if edge is not None:
            self.line(list(points) + [points[0]], edge, width)

    def line(self, points, colour, width=1.0):
        self.d.line(self.p(points), fill=colour, width=round(width * SCALE), joint="curve")

    def ellipse(self, x0, y0, x1, y1, fill, edge=None, width=1.0):
        self.d.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=edge,
                       width=round(width * SCALE) if edge is not None else 0)

    def circle(self, cx, cy, r, fill, edge=None, width=1.0):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, edge, width)

    def rect(self, x0, y0, x1, y1, fill, edge=None, width=1.0):
        self.d.rectangle(self.box(x0, y0, x1, y1), fill=fill, outline=edge,
                         width=round(width * SCALE) if edge is not None else 0)

    def rounded(self, x0, y0, x1, y1, r, fill, edge=None, width=1.0):
        self.d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=r * SCALE, fill=fill,
                                 outline=edge, width=round(width * SCALE) if edge is not None else 0)

    def slice(self, x0, y0, x1, y1, start, end, fill, edge=None, width=1.0):
        self.d.pieslice(self.box(x0, y0, x1, y1), start, end, fill=fill, outline=edge,
                        width=round(width * SCALE) if edge is not None else 0)

    def arc(self, x0, y0, x1, y1, start, end, colour, width=1.0):
        self.d.arc(self.box(x0, y0, x1, y1), start, end, fill=colour, width=round(width * SCALE))


# --- motifs: each draws with a pen in (base, light, dark) -------------------

def cube(pen, base, light, dark):
    top = [(24, 4), (43, 13.5), (24, 23), (5, 13.5)]
    left = [(5, 13.5), (24, 23), (24, 44), (5, 34.5)]
    right = [(24, 23), (43, 13.5), (43, 34.5), (24, 44)]
    pen.polygon(top, light)
    pen.polygon(left, base)
    pen.polygon(right, dark)
    edge = rgba(tuple(v // 2 for v in dark[:3]))
    pen.line(top + [top[0]], edge, 1.2)
    pen.line([(5, 13.5), (5, 34.5), (24, 44), (43, 34.5), (43, 13.5)], edge, 1.2)
    pen.line([(24, 23), (24, 44)], edge, 1.2)


def bar_chart(pen, base, light, dark):
    for x0, top, fill in ((9, 28, light), (19, 17, base), (29, 8, dark)):
        pen.rect(x0, top, x0 + 8, 41, fill, INK, 1.0)
    pen.line([(5, 4), (5, 42), (44, 42)], INK, 2.0)


def pie_chart(pen, base, light, dark):
    pen.slice(4, 7, 40, 43, -30, 210, light, INK, 1.2)
    pen.slice(4, 7, 40, 43, 210, 270, dark, INK, 1.2)
    # the pulled-out slice
    pen.slice(8, 3, 44, 39, 270, 330, base, INK, 1.2)


def line_chart(pen, base, light, dark):
    pen.rounded(3, 5, 45, 43, 3, PAPER, GREY, 1.2)
    for y in (15, 24, 33):
        pen.line([(7, y), (41, y)], LIGHT_GREY, 1.0)
    points = [(8, 36), (17, 25), (25, 30), (33, 16), (40, 11)]
    pen.line(points, base, 3.0)
    for x, y in points:
        pen.circle(x, y, 2.4, dark)
    pen.line([(8, 39), (17, 34), (25, 37), (33, 29), (40, 27)], light, 2.0)


def database(pen, base, light, dark):
    for top in (30, 19, 8):
        pen.rect(8, top + 4, 40, top + 11, base)
        pen.ellipse(8, top + 7, 40, top + 15, base, dark, 1.2)
        pen.rect(8.6, top + 4, 39.4, top + 11, base)
        pen.line([(8, top + 4), (8, top + 11)], dark, 1.2)
        pen.line([(40, top + 4), (40, top + 11)], dark, 1.2)
        pen.ellipse(8, top, 40, top + 8, light, dark, 1.2)


def globe(pen, base, light, dark):
    pen.circle(24, 24, 20, base, dark, 1.5)
    line = light
    pen.ellipse(15, 4, 33, 44, None, line, 1.4)
    pen.line([(24, 4.5), (24, 43.5)], line, 1.4)
    pen.line([(4.5, 24), (43.5, 24)], line, 1.4)
    pen.arc(6, 8, 42, 20, 0, 180, line, 1.4)
    pen.arc(6, 28, 42, 40, 180, 360, line, 1.4)
    pen.circle(24, 24, 20, None, dark, 1.5)


def report(pen, base, light, dark):
    page = [(9, 3), (31, 3), (40, 12), (40, 45), (9, 45)]
    pen.polygon(page, PAPER, GREY, 1.2)
    pen.polygon([(31, 3), (31, 12), (40, 12)], LIGHT_GREY, GREY, 1.0)
    pen.rect(13, 8, 27, 13, base)
    for y in (18, 23, 28):
        pen.line([(13, y), (36, y)], GREY, 1.6)
    for x0, top, fill in ((14, 36, light), (21, 33, base), (28, 30, dark)):
        pen.rect(x0, top, x0 + 5, 41, fill)


def people(pen, base, light, dark):
    # the person behind, then the one in front; both cut at the bottom line
    pen.circle(31, 13, 7, light, dark, 1.0)
    pen.rounded(19, 22, 43, 52, 11, light, dark, 1.0)
    pen.circle(19, 18, 8, base, dark, 1.0)
    pen.rounded(4, 28, 34, 58, 13, base, dark, 1.0)
    pen.rect(0, 44, 48, 48, (0, 0, 0, 0))
    pen.line([(4, 43.5), (43, 43.5)], dark, 1.0)


def coins(pen, base, light, dark):
    for bottom in (44, 38, 32, 26):
        pen.rect(6, bottom - 9, 30, bottom - 4, dark)
        pen.ellipse(6, bottom - 9, 30, bottom, dark)
        pen.ellipse(6, bottom - 13, 30, bottom - 4, base, dark, 1.0)
    pen.circle(34, 17, 11, light, dark, 1.4)
    pen.circle(34, 17, 7.5, None, base, 1.4)


def calendar(pen, base, light, dark):
    pen.rounded(4, 7, 44, 44, 3, PAPER, GREY, 1.2)
    pen.rounded(4, 7, 44, 17, 3, base)
    pen.rect(4, 13, 44, 17, base)
    for x in (14, 34):
        pen.rounded(x - 1.8, 3, x + 1.8, 11, 1.8, dark)
    for row in range(3):
        for col in range(5):
            x0 = 8 + col * 7
            y0 = 21 + row * 7.3
            fill = dark if (row, col) == (1, 3) else LIGHT_GREY
            pen.rect(x0, y0, x0 + 5, y0 + 5, fill)


def parcel(pen, base, light, dark):
    pen.rect(7, 17, 41, 43, base, dark, 1.2)
    pen.polygon([(4, 10), (44, 10), (44, 18), (4, 18)], light, dark, 1.2)
    pen.rect(21, 10, 27, 43, dark)
    pen.rect(11, 33, 18, 38, PAPER)


MOTIFS = [cube, bar_chart, pie_chart, line_chart, database, globe, report, people, coins,
          calendar, parcel]


def icon(index):
    big = Image.new("RGBA", (SIZE * SCALE, SIZE * SCALE), (0, 0, 0, 0))
    motif = MOTIFS[index // len(COLOURS)]
    base, light, dark = (rgba(c) for c in COLOURS[index % len(COLOURS)])
    motif(Pen(ImageDraw.Draw(big)), base, light, dark)
    # Pillow averages premultiplied pixels when it resizes RGBA.
    return big.resize((SIZE, SIZE), Image.Resampling.BOX)


def strip():
    assert len(MOTIFS) * len(COLOURS) == COUNT
    out = Image.new("RGBA", (SIZE * COUNT, SIZE), (0, 0, 0, 0))
    for i in range(COUNT):
        out.paste(icon(i), (i * SIZE, 0))
    return out


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    target = args[0] if args else os.path.join(top, "assets", "cube_icons.png")
    drawn = strip()
    if check:
        with Image.open(target) as f:
            same = f.mode == "RGBA" and f.size == drawn.size and f.tobytes() == drawn.tobytes()
        if not same:
            print("%s differs from what %s draws" % (target, os.path.basename(__file__)))
            sys.exit(1)
        return
    tmp = target + ".tmp"
    drawn.save(tmp, format="PNG", optimize=True)
    os.replace(tmp, target)


if __name__ == "__main__":
    main()

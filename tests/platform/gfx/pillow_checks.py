#!/usr/bin/python3
"""Checks of written pictures as a user's tools read them: Pillow (Debian's
python3-pil) opens the file, and each command checks one property. Exits 0
when every check holds, else 1 with one line per failed check.

    bmp FILE WIDTH HEIGHT [--back R,G,B] [--like PNG]
        a 24-bit Windows bitmap of that size with the exact file length;
        the four corners in the back colour; every pixel as in PNG laid on
        white (within 1 for rounding of alpha)
    jpeg FILE WIDTH HEIGHT QUALITY [--like PNG [--index K]]
        a baseline (SOF0, not progressive) JPEG of that size whose
        quantisation tables are the standard tables scaled for QUALITY;
        pixels near PNG (or its K-th square image, cut from a strip) on white
    extents FILE TYPE R,G,B V1 V2 ...
        one series in colour R,G,B over as many categories as values, drawn
        as TYPE (bar, horizbar, line, point, area): at each category's middle
        the series stands as far from the zero line as its value says, within
        2 pixels of the largest value's proportion
    pie FILE R,G,B:V R,G,B:V ...
        every slice colour covers its value's share of the slices' area,
        within 2 percentage points
    absent FILE R,G,B ...
        none of the colours appears anywhere
    legend FILE R,G,B[:framed] ...
        the chart's legend swatches (squares of 12 pixels), top to bottom,
        are these: filled with the colour, or only framed in it
    ink FILE X0,Y0,X1,Y1 MIN
        at least MIN pixels inside the box are dark, as text is drawn
    glyphs FILE X0,Y0,X1,Y1 TEXT FONT
        the ink inside the box shows TEXT in its glyphs (as Pillow draws TEXT
        in the font file FONT), not in boxes
    label FILE R,G,B TEXT FONT
        the same for the legend label beside the swatch of that colour
    label-end FILE R,G,B TEXT FONT
        the legend label beside the swatch of that colour ends with TEXT
    label-start FILE R,G,B MAXGAP
        the legend label beside the swatch of that colour starts at most
        MAXGAP pixels right of it
    wrapped FILE X0,Y0,X1,Y1 TEXT FONT
        the last lines of text inside the box show TEXT whole, wrapped at
        its blanks: each line as wide as its words in FONT at 12 pixels, in
        their glyphs
    category-labels FILE KIND N
        the N category labels of a chart of KIND (bar, horizbar) stand
        outside the plot, each centred on its category across the axis and
        beside the plot along it (KIND bar: their ends within 10 pixels
        below the plot; horizbar: right-aligned 2 to 10 pixels left of it)
    tick-labels FILE
        the value labels under the plot of a horizontal bar chart stand
        apart (10 pixels or more), inside the picture, each centred on its
        tick (a grid line or the zero axis)
"""

import struct
import sys

from PIL import Image

FAILURES = []


def check(ok, message):
    if not ok:
        FAILURES.append(message)
    return ok


def colour(text):
    return tuple(int(v) for v in text.split(","))


def near(a, b, tolerance):
    return all(abs(a[i] - b[i]) <= tolerance for i in range(3))


def on_white(path, index=None):
    with Image.open(path) as f:
        im = f.convert("RGBA")
    if index is not None:
        side = im.height
        im = im.crop((index * side, 0, index * side + side, side))
    white = Image.new("RGBA", im.size, (255, 255, 255, 255))
    white.alpha_composite(im)
    return white.convert("RGB")


# --- BMP -------------------------------------------------------------------

def check_bmp(args):
    path, width, height = args[0], int(args[1]), int(args[2])
    back = like = None
    rest = args[3:]
    while rest:
        if rest[0] == "--back":
            back = colour(rest[1])
        elif rest[0] == "--like":
            like = rest[1]
        rest = rest[2:]
    with open(path, "rb") as f:
        data = f.read()
    stride = (width * 3 + 3) // 4 * 4
    check(data[:2] == b"BM", "no BM signature: %r" % data[:2])
    check(len(data) == 54 + stride * height,
          "file is %d bytes, not %d" % (len(data), 54 + stride * height))
    file_size, offset, info_size = struct.unpack_from("<I4xII", data, 2)
    w, h, planes, bits, compression, image_size = struct.unpack_from("<iiHHII", data, 18)
    check(file_size == len(data), "header says %d bytes" % file_size)
    check(offset == 54 and info_size == 40, "pixels at %d, info header %d" % (offset, info_size))
    check((w, h) == (width, height), "header size %d x %d" % (w, h))
    check(planes == 1 and bits == 24 and compression == 0,
          "planes %d, %d bits, compression %d" % (planes, bits, compression))
    check(image_size == stride * height, "image size %d" % image_size)
    with Image.open(path) as im:
        check(im.format == "BMP" and im.mode == "RGB", "Pillow reads %s %s" % (im.format, im.mode))
        check(im.size == (width, height), "Pillow reads %d x %d" % im.size)
        rgb = im.convert("RGB")
    if back is not None:
        for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
            check(rgb.getpixel((x, y)) == back,
                  "corner %d,%d is %s" % (x, y, rgb.getpixel((x, y))))
    if like is not None:
        want = on_white(like)
        # Alpha rounds a little differently on the way through PNG.
        worst = max((abs(a - b) for pa, pb in zip(rgb.getdata(), want.getdata())
                     for a, b in zip(pa, pb)), default=0)
        check(want.size == rgb.size and worst <= 1,
              "pixels differ from %s by up to %d" % (like, worst))


# --- JPEG ------------------------------------------------------------------

# The standard quantisation tables, in natural (row by row) order.
LUMINANCE = [
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMINANCE = [
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32


def scaled(table, quality):
    factor = 5000 // quality if quality < 50 else 200 - quality * 2
    return [min(max((q * factor + 50) // 100, 1), 255) for q in table]


def markers(data):
    """The segment markers of a JPEG up to its first scan."""
    found = []
    pos = 2
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        marker = data[pos + 1]
        found.append(marker)
        if marker == 0xDA:
            break
        pos += 2 + struct.unpack_from(">H", data, pos + 2)[0]
    return found


def check_jpeg(args):
    path, width, height, quality = args[0], int(args[1]), int(args[2]), int(args[3])
    like = index = None
    rest = args[4:]
    while rest:
        if rest[0] == "--like":
            like = rest[1]
        elif rest[0] == "--index":
            index = int(rest[1])
        rest = rest[2:]
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"\xff\xd8", "no JPEG start marker")
    found = markers(data)
    frames = [m for m in found if 0xC0 <= m <= 0xCF and m not in (0xC4, 0xC8, 0xCC)]
    check(frames == [0xC0], "frame markers %s, not one SOF0" % [hex(m) for m in frames])
    check(0xDA in found, "no scan")
    with Image.open(path) as im:
        check(im.format == "JPEG", "Pillow reads %s" % im.format)
        check(im.size == (width, height), "Pillow reads %d x %d" % im.size)
        check(not im.info.get("progressive") and not im.info.get("progression"),
              "progressive")
        tables = im.quantization
        check(tables.get(0) == scaled(LUMINANCE, quality),
              "luminance table %s" % tables.get(0))
        check(tables.get(1) == scaled(CHROMINANCE, quality),
              "chrominance table %s" % tables.get(1))
        got = im.convert("RGB")
    if like is not None:
        want = on_white(like, index)
        diffs = [abs(a - b) for pa, pb in zip(got.getdata(), want.getdata())
                 for a, b in zip(pa, pb)]
        mean = sum(diffs) / len(diffs)
        # Thin coloured lines blur under 2 x 2 chroma subsampling (Pillow's
        # own quality 90 differs by up to 5.3 on average from the cube
        # icons); another picture differs by far more.
        check(mean <= 8.0, "pixels differ from the picture by %.2f on average" % mean)
        check(sorted(diffs)[len(diffs) * 99 // 100] <= 64,
              "1 %% of the pixel channels differ by more than 64")


# --- chart geometry --------------------------------------------------------

AXIS = (128, 128, 128)


def longest_run(im, horizontal):
    """The longest straight run of the axis colour: (fixed, start, end)."""
    w, h = im.size
    px = im.load()
    best = (0, 0, -1)
    outer, inner = (h, w) if horizontal else (w, h)
    for a in range(outer):
        start = None
        for b in range(inner + 1):
            p = (px[b, a] if horizontal else px[a, b]) if b < inner else None
            if p == AXIS:
                if start is None:
                    start = b
            elif start is not None:
                if b - 1 - start > best[2] - best[1]:
                    best = (a, start, b - 1)
                start = None
    return best


def first_run(pixels, target):
    """The first run of pixels near target: its first and last index."""
    start = None
    for i, p in enumerate(pixels):
        if near(p, target, 40):
            if start is None:
                start = i
        elif start is not None:
            return start, i - 1
    return (start, len(pixels) - 1) if start is not None else None


def check_extents(args):
    path, kind, target = args[0], args[1], colour(args[2])
    values = [float(v) for v in args[3:]]
    with Image.open(path) as f:
        im = f.convert("RGB")
    px = im.load()
    n = len(values)
    extents = []
    if kind == "horizbar":
        zero, top, bottom = longest_run(im, False)
        slot = (bottom + 1 - top) / n
        for c in range(n):
            y = int(top + (c + 0.5) * slot)
            row = [px[x, y] for x in range(im.width)]
            run = first_run(row[zero + 1:], target)
            run_left = first_run(row[:zero][::-1], target)
            if run is not None:
                extents.append(run[1] + 1)
            elif run_left is not None:
                extents.append(-(run_left[1] + 1))
            else:
                extents.append(0)
    else:
        zero, left, right = longest_run(im, True)
        slot = (right + 1 - left) / n
        for c in range(n):
            x = int(left + (c + 0.5) * slot)
            column = [px[x, y] for y in range(im.height)]
            run = first_run(column, target)
            if run is None:
                extents.append(None)
            elif kind == "bar":
                extents.append(zero - run[0] if run[0] < zero else -(run[1] - zero))
            else:
                # Lines, points and area edges are centred on the value.
                extents.append(zero + 0.5 - (run[0] + run[1] + 1) / 2)
    ref = max(range(n), key=lambda i: abs(values[i]))
    if not check(extents[ref], "nothing drawn for the largest value: %s" % extents):
        return
    scale = extents[ref] / values[ref]
    for v, e in zip(values, extents):
        want = v * scale
        check(e is not None and abs(e - want) <= 2,
              "value %g stands %s pixels from zero, not %.1f (all: %s)" % (v, e, want, extents))


def check_pie(args):
    path = args[0]
    slices = [(colour(a.split(":")[0]), float(a.split(":")[1])) for a in args[1:]]
    with Image.open(path) as f:
        present = f.convert("RGB").getcolors(f.width * f.height)
    counts = [sum(n for n, p in present if near(p, c, 12)) for c, _ in slices]
    total = sum(counts)
    if not check(total > 0, "no slice drawn"):
        return
    value_total = sum(v for _, v in slices)
    for (c, v), n in zip(slices, counts):
        check(abs(n / total - v / value_total) <= 0.02,
              "slice %s covers %.2f %% of the pie, not %.2f %%" %
              (c, 100 * n / total, 100 * v / value_total))


def check_absent(args):
    with Image.open(args[0]) as f:
        present = [p for _, p in f.convert("RGB").getcolors(f.width * f.height)]
    for text in args[1:]:
        c = colour(text)
        check(not any(near(p, c, 12) for p in present), "colour %s is drawn" % (c,))


# --- legends and labels ---------------------------------------------------------

SWATCH = 12


def swatches(im):
    """(top, left, colour, filled) of every legend swatch, top to bottom: a
    filled one is a square of one colour in a ring of another (its darker
    shade), a framed one a ring of two pixels around white."""
    w, h = im.size
    px = im.load()
    white = (255, 255, 255)
    found = []
    for y in range(1, h - SWATCH):
        for x in range(1, w - SWATCH):
            p = px[x, y]
            if p == white or px[x - 1, y] == p or px[x, y - 1] == p:
                continue
            last = SWATCH - 1
            ring = all(px[x + i, y] == p and px[x + i, y + last] == p and px[x, y + i] == p
                       and px[x + last, y + i] == p for i in range(SWATCH))
            if not ring:
                continue
            inner = px[x + SWATCH // 2, y + SWATCH // 2]
            if inner == white and px[x + 1, y + SWATCH // 2] == p:
                found.append((y, x, p, False))
            elif inner != p and all(px[x + i, y + j] == inner for i in range(1, last)
                                    for j in range(1, last)):
                found.append((y, x, inner, True))
    return sorted(found)


def check_legend(args):
    with Image.open(args[0]) as f:
        im = f.convert("RGB")
    want = [(colour(a.split(":")[0]), not a.endswith(":framed")) for a in args[1:]]
    got = [(c, filled) for _, _, c, filled in swatches(im)]
    check(len(got) == len(want) and all(near(g[0], w[0], 2) and g[1] == w[1]
                                        for g, w in zip(got, want)),
          "legend swatches %s, not %s" % (got, want))


def dark_pixels(im, box, limit=128):
    px = im.load()
    x0, y0, x1, y1 = box
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1) if max(px[x, y]) < limit]


def check_ink(args):
    with Image.open(args[0]) as f:
        im = f.convert("RGB")
    box = tuple(int(v) for v in args[1].split(","))
    n = len(dark_pixels(im, box))
    check(n >= int(args[2]), "%d dark pixels in %s, not %s or more" % (n, box, args[2]))


def darkness(im):
    """The picture as a list of darkness values cropped to its ink."""
    grey = im.convert("L")
    ink = grey.point(lambda v: 255 - v)
    # Frames (grey 190) are no ink; text is darker.
    box = ink.point(lambda v: 255 if v > 100 else 0).getbbox()
    return ink.crop(box) if box else None


def correlation(a, b):
    av, bv = list(a.getdata()), list(b.getdata())
    ma, mb = sum(av) / len(av), sum(bv) / len(bv)
    num = sum((x - ma) * (y - mb) for x, y in zip(av, bv))
    den = (sum((x - ma) ** 2 for x in av) * sum((y - mb) ** 2 for y in bv)) ** 0.5
    return num / den if den else 0.0


def same_glyphs(shown, text, font, size=48):
    """The ink of a picture looks like Pillow's drawing of text in font (at
    that size, scaled to the ink)."""
    from PIL import ImageDraw, ImageFont

    shown = darkness(shown)
    if not check(shown is not None, "no text drawn"):
        return
    drawn = Image.new("L", (size * len(text) + 40, 2 * size), 255)
    ImageDraw.Draw(drawn).text((10, size // 4), text, font=ImageFont.truetype(font, size), fill=0)
    drawn = darkness(drawn).resize(shown.size, Image.BILINEAR)
    r = correlation(shown, drawn)
    check(r >= 0.5, "the text is not %r in its glyphs (correlation %.2f)" % (text, r))


def check_glyphs(args):
    with Image.open(args[0]) as f:
        im = f.convert("RGB")
    same_glyphs(im.crop(tuple(int(v) for v in args[1].split(","))), args[2], args[3])


def legend_label(path, want):
    """The picture's part where the legend label of the swatch of that
    colour stands: a few pixels right of its swatch, on its line."""
    with Image.open(path) as f:
        im = f.convert("RGB")
    mine = [s for s in swatches(im) if near(s[2], want, 2)]
    if not check(mine, "no legend swatch in %s" % (want,)):
        return None
    top, left = mine[0][0], mine[0][1]
    return im.crop((left + SWATCH + 1, top - 2, min(im.width, left + 300), top + SWATCH + 2))


def check_label(args):
    label = legend_label(args[0], colour(args[1]))
    if label is not None:
        same_glyphs(label, args[2], args[3])


def check_label_end(args):
    from PIL import ImageDraw, ImageFont

    text, font = args[2], args[3]
    label = legend_label(args[0], colour(args[1]))
    if label is None:
        return
    label = darkness(label)
    if not check(label is not None, "no label drawn"):
        return
    # The label's right end, as wide as TEXT at about the label's height
    # (the label's ink may reach higher or lower than TEXT's), against TEXT.
    drawn = Image.new("L", (48 * len(text) + 40, 80), 255)
    ImageDraw.Draw(drawn).text((10, 10), text, font=ImageFont.truetype(font, 48), fill=0)
    drawn = darkness(drawn)
    width = drawn.width * label.height / drawn.height
    best = 0.0
    for w in range(max(1, round(width * 0.7)), min(label.width, round(width * 1.1)) + 1):
        end = label.crop((label.width - w, 0, label.width, label.height))
        best = max(best, correlation(end, drawn.resize(end.size, Image.BILINEAR)))
    check(best >= 0.6, "the label does not end with %r (correlation %.2f)" % (text, best))


def check_label_start(args):
    with Image.open(args[0]) as f:
        im = f.convert("RGB")
    mine = [s for s in swatches(im) if near(s[2], colour(args[1]), 2)]
    if not check(mine, "no legend swatch in %s" % (args[1],)):
        return
    top, left = mine[0][0], mine[0][1]
    ink = dark_pixels(im, (left + SWATCH, top - 2, min(im.width, left + 400), top + SWATCH + 2))
    if check(ink, "no label beside the swatch"):
        gap = min(x for x, _ in ink) - (left + SWATCH)
        check(gap <= int(args[2]), "the label starts %d pixels right of its swatch" % gap)


def ink_lines(im, box):
    """The lines of text inside the box, top to bottom: (top, bottom, left,
    right) of each band of rows with dark pixels."""
    x0, y0, x1, y1 = box
    px = im.load()
    dark = [[max(px[x, y]) < 128 for x in range(x0, x1)] for y in range(y0, y1)]
    bands, start = [], None
    for i, row in enumerate(dark + [[False]]):
        if any(row) and start is None:
            start = i
        elif not any(row) and start is not None:
            # The tails of descenders and the tops of accents, parted from
            # their line by a faint row, belong to it.
            if bands and (start - bands[-1][1] <= 1 or
                          (i - start <= 3 and start - bands[-1][1] <= 2)):
                bands[-1] = (bands[-1][0], i)
            else:
                bands.append((start, i))
            start = None
    lines = []
    for top, bottom in bands:
        xs = [x for x in range(x1 - x0) if any(dark[j][x] for j in range(top, bottom))]
        lines.append((y0 + top, y0 + bottom, x0 + xs[0], x0 + xs[-1] + 1))
    return lines


def check_wrapped(args):
    from PIL import ImageFont

    with Image.open(args[0]) as f:
        im = f.convert("RGB")
    box = tuple(int(v) for v in args[1].split(","))
    text, font = args[2], args[3]
    face = ImageFont.truetype(font, 12)
    words = text.split(" ")
    lines = ink_lines(im, box)
    # The lines from some line down to the last hold the words in order:
    # each as many as match its width best.
    def width_of(k, rest):
        return face.getlength(" ".join(rest[:k]))

    for first in range(len(lines)):
        rest, texts = words, []
        for top, bottom, left, right in lines[first:]:
            if not rest:
                break
            k = min(range(1, len(rest) + 1), key=lambda k: abs(width_of(k, rest) - (right - left)))
            if abs(width_of(k, rest) - (right - left)) > max(8, 0.02 * (right - left)):
                break
            texts.append(" ".join(rest[:k]))
            rest = rest[k:]
        if not rest and len(texts) == len(lines) - first:
            break
    else:
        check(False, "the lines %s do not hold %r" % (lines, text))
        return
    check(len(texts) > 1, "the text stands on one line")
    # The glyphs a few words at a time (a long line drifts from Pillow's
    # spacing), each piece cut at the blank where its last word should end.
    px = im.load()
    for (top, bottom, left, right), line in zip(lines[first:], texts):
        scale = (right - left) / face.getlength(line)
        blank = [x for x in range(left, right)
                 if all(max(px[x, y]) >= 128 for y in range(top, bottom))]
        gaps = []  # runs of three blank columns or more: (first, last)
        for x in blank:
            if gaps and x == gaps[-1][1] + 1:
                gaps[-1] = (gaps[-1][0], x)
            else:
                gaps.append((x, x))
        gaps = [g for g in gaps if g[1] - g[0] >= 2]
        parts, start, x0 = line.split(" "), 0, left
        while start < len(parts):
            end = start + 1
            while end < len(parts) and len(" ".join(parts[start:end + 1])) <= 12:
                end += 1
            x1 = right
            if end < len(parts):
                want = left + (face.getlength(" ".join(parts[:end])) +
                               face.getlength(" ") / 2) * scale
                gap = min(gaps, key=lambda g: abs((g[0] + g[1]) / 2 - want), default=None)
                if not check(gap and abs((gap[0] + gap[1]) / 2 - want) <= 8,
                             "no blank after %r near %d" % (parts[end - 1], want)):
                    return
                x1 = gap[0]
            same_glyphs(im.crop((x0 - 1, top - 1, x1 + 1, bottom + 1)),
                        " ".join(parts[start:end]), font, 12)
            x0 = x1 if end == len(parts) else gap[1] + 1
            start = end


def plot_box(im, kind):
    """The plot of an axis chart inside its frame: (left, top, right,
    bottom), found by its axes; and the row (bar) or column (horizbar) of
    the zero line."""
    if kind == "bar":
        zero, left, right = longest_run(im, True)
        axis, top, bottom = longest_run(im, False)
        return (axis, top, right, bottom), zero
    zero, top, bottom = longest_run(im, False)
    axis, left, right = longest_run(im, True)
    return (left, top, right, axis), zero


def ink_runs(im, box, horizontal, gap):
    """Runs of dark pixels in the box along one direction (columns for
    horizontal), split where `gap` or more lines hold none: (start, end,
    first, last) with the extent across."""
    x0, y0, x1, y1 = box
    px = im.load()
    outer = range(x0, x1) if horizontal else range(y0, y1)
    inner = range(y0, y1) if horizontal else range(x0, x1)
    runs, current, blank = [], None, 0
    for a in outer:
        hits = [b for b in inner if max(px[a, b] if horizontal else px[b, a]) < 128]
        if hits:
            if current is None:
                current = [a, a, min(hits), max(hits)]
            current[1], current[2], current[3] = a, min(current[2], min(hits)), max(current[3], max(hits))
            blank = 0
        elif current is not None:
            blank += 1
            if blank >= gap:
                runs.append(tuple(current))
                current = None
    if current is not None:
        runs.append(tuple(current))
    return runs


def check_category_labels(args):
    with Image.open(args[0]) as f:
        im = f.convert("RGB")
    kind, n = args[1], int(args[2])
    (left, top, right, bottom), _ = plot_box(im, kind)
    inside = dark_pixels(im, (left + 1, top + 1, right, bottom))
    check(not inside, "%d dark pixels inside the plot, the first at %s" %
          (len(inside), inside[:1]))
    # Along the category axis, a run of ink per label, centred on its slot.
    bar = kind == "bar"
    first, last = (left, right) if bar else (top, bottom)
    slot = (last + 1 - first) / n
    band = (left, bottom + 1, right + 1, im.height - 5) if bar else (5, top, left, bottom + 1)
    runs = ink_runs(im, band, bar, 12 if bar else 2)
    if not check(len(runs) == n, "%d labels beside the plot, not %d: %s" % (len(runs), n, runs)):
        return
    for c, (a0, a1, b0, b1) in enumerate(runs):
        middle = first + (c + 0.5) * slot
        check(abs((a0 + a1 + 1) / 2 - middle) <= 3,
              "label %d spans %d..%d, not centred on %.1f" % (c, a0, a1, middle))
        if bar:
            check(b0 - bottom <= 10, "label %d starts %d pixels below the plot" % (c, b0 - bottom))
        else:
            check(2 <= left - b1 <= 10, "label %d ends %d pixels left of the plot" % (c, left - b1))

GRID = (222, 222, 222)


def check_tick_labels(args):
    with Image.open(args[0]) as f:
        im = f.convert("RGB")
    (left, top, right, bottom), zero = plot_box(im, "horizbar")
    px = im.load()
    row = top + 2  # above the first bar, where the grid lines show
    ticks = [x for x in range(left, right + 1) if px[x, row] == GRID] + [zero]
    if left not in ticks and px[left, row] == AXIS:
        ticks.append(left)
    runs = ink_runs(im, (0, bottom + 1, im.width, min(im.height, bottom + 25)), True, 10)
    check(len(runs) >= 2, "%d tick labels: %s" % (len(runs), runs))
    for x0, x1, _, _ in runs:
        check(x0 > 0 and x1 < im.width - 1, "a tick label at %d..%d leaves the picture" % (x0, x1))
        centre = (x0 + x1 + 1) / 2
        near_tick = min(abs(centre - t - 0.5) for t in ticks)
        check(near_tick <= 3, "the tick label at %d..%d stands on no tick (%s)" %
              (x0, x1, sorted(ticks)))


COMMANDS = {"bmp": check_bmp, "jpeg": check_jpeg, "extents": check_extents, "pie": check_pie,
            "absent": check_absent, "legend": check_legend, "ink": check_ink,
            "glyphs": check_glyphs, "label": check_label, "label-end": check_label_end,
            "label-start": check_label_start, "wrapped": check_wrapped,
            "category-labels": check_category_labels, "tick-labels": check_tick_labels}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in COMMANDS:
        print(__doc__)
        sys.exit(2)
    COMMANDS[sys.argv[1]](sys.argv[2:])
    for f in FAILURES:
        print(f)
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()

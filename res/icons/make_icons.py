#!/usr/bin/python3
"""Draws Sondar's icons and writes them as .ico files next to this script.

Every shape is a signed distance function in pixel coordinates (negative
inside). A pixel's coverage is averaged over a grid of sub-pixel samples, each
sample taking its own coverage from the distance, which gives smooth edges even
at 16 pixels. Small sizes are not plain scale-downs: line widths are whole
pixels and lines sit on pixel centres so that the buttons' 16x16 images stay
crisp.

The output depends only on this file: run it again and the .ico files come out
byte for byte the same. Only the Python standard library is used.

    make_icons.py               write the .ico files
    make_icons.py --preview P   also write a PNG sheet of every image to P
"""

import math
import os
import struct
import sys
import zlib

SAMPLES = 3  # sub-pixel samples per axis


# ---------------------------------------------------------------- colours

def rgb(hex_colour, alpha=1.0):
    value = int(hex_colour.lstrip("#"), 16)
    return ((value >> 16 & 255) / 255.0, (value >> 8 & 255) / 255.0,
            (value & 255) / 255.0, alpha)


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def linear(x0, y0, x1, y1, *stops):
    """Paint varying along the line from (x0, y0) to (x1, y1); stops are colours
    spread evenly along it."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def paint(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / length2
        t = min(max(t, 0.0), 1.0) * (len(stops) - 1)
        i = min(int(t), len(stops) - 2)
        return mix(stops[i], stops[i + 1], t - i)
    return paint


def radial(cx, cy, r, inner, outer):
    def paint(x, y):
        return mix(inner, outer, math.hypot(x - cx, y - cy) / r)
    return paint


# ---------------------------------------------------------------- shapes

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(cx, cy, half_w, half_h, radius=0.0):
    def distance(x, y):
        qx = abs(x - cx) - half_w + radius
        qy = abs(y - cy) - half_h + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return distance


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def distance(x, y):
        t = min(max(((x - ax) * dx + (y - ay) * dy) / length2, 0.0), 1.0)
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - r
    return distance


def ellipse_outline(cx, cy, a, b, width):
    """A band of the given width along an ellipse (close to exact for thin
    bands, which is all it is used for)."""
    def distance(x, y):
        px, py = (x - cx) / a, (y - cy) / b
        k0 = math.hypot(px, py)
        k1 = math.hypot(px / a, py / b)
        if k1 == 0.0:
            return min(a, b) - width / 2
        return abs(k0 * (k0 - 1.0) / k1) - width / 2
    return distance


def union(*shapes):
    return lambda x, y: min(shape(x, y) for shape in shapes)


def intersect(*shapes):
    return lambda x, y: max(shape(x, y) for shape in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def inset(shape, amount):
    return lambda x, y: shape(x, y) + amount


def rotated(shape, ox, oy, angle_deg):
    """The shape drawn in a frame turned by angle_deg (counter-clockwise on
    screen) about (ox, oy); the shape's own x axis then points that way."""
    angle = math.radians(angle_deg)
    c, s = math.cos(angle), math.sin(angle)

    def distance(x, y):
        dx, dy = x - ox, oy - y  # y up
        return shape(dx * c + dy * s, -dx * s + dy * c)
    return distance


# ---------------------------------------------------------------- canvas

class Canvas:
    """Premultiplied RGBA in floats, composited with 'over'."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, shape, paint, opacity=1.0):
        step = 1.0 / SAMPLES
        offsets = [(i + 0.5) * step for i in range(SAMPLES)]
        for j in range(self.height):
            for i in range(self.width):
                # A pixel further than a sample spacing outside the shape gets
                # nothing; skip the sampling there.
                if shape(i + 0.5, j + 0.5) > 1.0:
                    continue
                coverage = 0.0
                for oy in offsets:
                    for ox in offsets:
                        d = shape(i + ox, j + oy) * SAMPLES
                        coverage += min(max(0.5 - d, 0.0), 1.0)
                coverage /= SAMPLES * SAMPLES
                if coverage <= 0.0:
                    continue
                colour = paint(i + 0.5, j + 0.5) if callable(paint) else paint
                alpha = colour[3] * coverage * opacity
                pixel = self.pixels[j * self.width + i]
                for k in range(3):
                    pixel[k] = colour[k] * alpha + pixel[k] * (1.0 - alpha)
                pixel[3] = alpha + pixel[3] * (1.0 - alpha)

    def outlined(self, shape, line, paint, width):
        """A shape with a border of the given width inside its edge."""
        self.fill(shape, line)
        self.fill(inset(shape, width), paint)

    def straight_rgba(self):
        """Rows top-down of (r, g, b, a) bytes, colour not premultiplied."""
        rows = []
        for j in range(self.height):
            row = []
            for i in range(self.width):
                r, g, b, a = self.pixels[j * self.width + i]
                alpha = round(a * 255)
                if alpha == 0:
                    row.append((0, 0, 0, 0))
                    continue
                row.append(tuple(min(255, round(c / a * 255)) for c in (r, g, b))
                           + (alpha,))
            rows.append(row)
        return rows


# ---------------------------------------------------------------- icons

def line_width(size):
    """Whole-pixel line width: 1 up to 32 pixels, 2 at 48."""
    return 1 if size <= 32 else 2


def snapped_centre(size):
    """Centre on a pixel centre for odd line widths, on a pixel corner for even
    ones, so that lines through the centre cover whole pixels."""
    return size / 2.0 if line_width(size) % 2 == 0 else size / 2.0 - 0.5


def draw_binoculars(size):
    k = size / 48.0
    outline = max(1.0, 1.5 * k)
    canvas = Canvas(size, size)
    line = rgb("#161a1f")
    body = linear(0, 14 * k, 0, 42 * k, rgb("#6b7785"), rgb("#2c333c"))
    metal = linear(0, 4 * k, 0, 18 * k, rgb("#525c68"), rgb("#2f363f"))

    canvas.outlined(box(24 * k, 22 * k, 5 * k, 5 * k, 1 * k), line, metal, outline)
    canvas.outlined(circle(24 * k, 12 * k, 3.5 * k + 0.5), line, metal, outline)
    for cx in (13, 35):
        canvas.outlined(box(cx * k, 11 * k, 6 * k, 6.5 * k, 2 * k), line, metal, outline)
        canvas.outlined(box(cx * k, 29 * k, 9.5 * k, 13.5 * k, 6 * k), line, body, outline)
        lens = circle(cx * k, 33 * k, 6.5 * k + 0.25)
        glass = radial((cx - 2.5) * k, 30.5 * k, 8 * k, rgb("#b9e6ff"), rgb("#1d5fa3"))
        canvas.outlined(lens, rgb("#0e2236"), glass, outline)
        canvas.fill(circle((cx - 2.5) * k, 30.5 * k, max(1.6 * k, 0.55)),
                    rgb("#ffffff", 0.9))
    # A highlight down each barrel's left side, where the light comes from.
    if size >= 24:
        for cx in (13, 35):
            canvas.fill(capsule((cx - 6.5) * k, 20 * k, (cx - 6.5) * k, 24 * k, 1.1 * k),
                        rgb("#ffffff", 0.35))
    return canvas


def draw_globe(size):
    width = line_width(size)
    centre = snapped_centre(size)
    radius = centre if size <= 32 else centre - 1.0
    canvas = Canvas(size, size)
    disc = circle(centre, centre, radius)
    ocean = radial(centre - radius * 0.45, centre - radius * 0.45, radius * 1.6,
                   rgb("#8fd0ff"), rgb("#1559a8"))
    canvas.fill(disc, ocean)

    grid = rgb("#eaf6ff", 0.95)
    inner = inset(disc, width * 0.5)
    spacing = round(radius * 0.5)
    lines = [
        box(centre, centre, radius, width / 2.0),                 # equator
        box(centre, centre - spacing, radius, width / 2.0),       # parallels
        box(centre, centre + spacing, radius, width / 2.0),
        box(centre, centre, width / 2.0, radius),                 # meridian
        ellipse_outline(centre, centre, spacing, radius, width),  # meridians
    ]
    canvas.fill(intersect(inner, union(*lines)), grid)
    canvas.fill(subtract(disc, inset(disc, width)), rgb("#0d3f7a"))
    if size >= 32:
        shine = circle(centre - radius * 0.38, centre - radius * 0.42, radius * 0.32)
        canvas.fill(intersect(shine, inner), rgb("#ffffff", 0.22))
    return canvas


def wrench_shape(size):
    """The wrench lying along its own x axis with the head at +x, centred on the
    origin; rotated onto the diagonal by the caller."""
    k = size / 48.0 * 1.12  # a little larger: lying diagonally, it has room
    handle_half = max(4.0 * k, 1.75)
    head = circle(11 * k, 0, 10.5 * k)
    jaw = box(19 * k, 0, 8.5 * k, max(4.0 * k, 1.5))
    handle = capsule(-18 * k, 0, 6 * k, 0, handle_half)
    tail = circle(-18 * k, 0, max(5.5 * k, handle_half + 0.6))
    wrench = union(subtract(head, jaw), handle, tail)
    if size < 24:
        return wrench  # a hole this small would only blur the end
    return subtract(wrench, circle(-18 * k, 0, 2.2 * k))


def draw_wrench(size):
    k = size / 48.0
    outline = max(1.0, 1.5 * k)
    canvas = Canvas(size, size)
    centre = size / 2.0
    shape = rotated(wrench_shape(size), centre, centre, 45)
    # Light from the top left: bright on that side of the handle, darker below.
    steel = linear(centre - 6 * k, centre - 6 * k, centre + 6 * k, centre + 6 * k,
                   rgb("#f1f4f7"), rgb("#a9b4bf"), rgb("#5f6d7b"))
    canvas.outlined(shape, rgb("#232a31"), steel, outline)
    return canvas


def draw_radar(size):
    """The application icon: a sonar screen with a sweep and two echoes. Drawn
    for its one size, 47 pixels: the echoes are placed in pixels."""
    canvas = Canvas(size, size)
    centre = size / 2.0
    radius = centre - 0.5
    canvas.fill(circle(centre, centre, radius),
                linear(0, 0, size, size, rgb("#7d8a97"), rgb("#2a333c")))
    canvas.fill(subtract(circle(centre, centre, radius), circle(centre, centre, radius - 1)),
                rgb("#161b21"))
    screen_radius = radius - 3.5
    screen = circle(centre, centre, screen_radius)
    canvas.fill(inset(screen, -0.8), rgb("#10161b"))
    canvas.fill(screen, radial(centre, centre, screen_radius, rgb("#0f5a38"), rgb("#05261a")))

    trace = rgb("#5ef29a")
    for fraction in (1 / 3.0, 2 / 3.0):
        ring = circle(centre, centre, screen_radius * fraction)
        canvas.fill(lambda x, y, ring=ring: abs(ring(x, y)) - 0.6, trace, 0.45)
    cross = union(box(centre, centre, screen_radius, 0.5), box(centre, centre, 0.5, screen_radius))
    canvas.fill(intersect(cross, screen), trace, 0.3)

    # The sweep: a wedge behind the beam that fades with the angle behind it.
    beam = math.radians(40)  # counter-clockwise from the x axis
    trail = math.radians(75)

    def behind(x, y):
        angle = math.atan2(centre - y, x - centre)
        return (beam - angle) % (2 * math.pi)

    def wedge(x, y):
        inside = screen(x, y)
        return inside if behind(x, y) < trail else max(inside, 1.0)

    def sweep_paint(x, y):
        return rgb("#5ef29a", 0.55 * (1.0 - behind(x, y) / trail))
    canvas.fill(wedge, sweep_paint)
    end_x = centre + screen_radius * math.cos(beam)
    end_y = centre - screen_radius * math.sin(beam)
    canvas.fill(capsule(centre, centre, end_x, end_y, 0.75), rgb("#b8ffd3"))

    for x, y in ((31.5, 16.5), (14.5, 29.5)):
        canvas.fill(circle(x, y, 3.2), rgb("#8dffbd", 0.35))
        canvas.fill(circle(x, y, 1.7), rgb("#e9fff1"))
    canvas.fill(circle(centre, centre, 1.4), rgb("#b8ffd3"))
    # Glass: a soft reflection on the upper left of the screen.
    glare = intersect(circle(centre - 4, centre - 6, screen_radius - 2), screen)
    canvas.fill(glare, rgb("#ffffff", 0.06))
    return canvas


ICONS = [
    # file name, drawing function, sizes
    ("Sondar.ico", draw_radar, (47,)),
    ("Binoculars.ico", draw_binoculars, (48, 32, 24, 16)),
    ("Globe.ico", draw_globe, (48, 32, 24, 16)),
    ("Wrench.ico", draw_wrench, (48, 32, 24, 16)),
]


# ---------------------------------------------------------------- file formats

def dib_image(canvas):
    """A 32-bit icon image: BITMAPINFOHEADER with doubled height, BGRA rows
    bottom-up, then the 1-bit AND mask (set where fully transparent)."""
    rows = canvas.straight_rgba()
    width, height = canvas.width, canvas.height
    colour = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = (width + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for i, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[i // 8] |= 0x80 >> (i % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def ico_file(canvases):
    images = [dib_image(canvas) for canvas in canvases]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        data += struct.pack("<BBBBHHII", canvas.width % 256, canvas.height % 256, 0, 0,
                            1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


def png_file(width, height, pixel):
    """A truecolour PNG; pixel(x, y) gives (r, g, b)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def preview(drawn, path):
    """Every image at its own size and enlarged 4 times, on a light button face
    and on a dark background."""
    zoom, gap = 4, 8
    placed = []  # (x, y, scale, rows)
    bands = []  # (top, bottom, background)
    y = 0
    for background in ((240, 240, 240), (45, 45, 48)):
        top = y
        y += gap
        for canvases in drawn:
            x = gap
            row_height = 0
            for canvas in canvases:
                rows = canvas.straight_rgba()
                for scale in (1, zoom):
                    placed.append((x, y, scale, rows))
                    x += canvas.width * scale + gap
                    row_height = max(row_height, canvas.height * scale)
            y += row_height + gap
        bands.append((top, y, background))
    width = max(x + len(rows[0]) * scale for x, _, scale, rows in placed) + gap
    sheet = []
    for top, bottom, background in bands:
        sheet += [[background] * width for _ in range(bottom - top)]
    for x0, y0, scale, rows in placed:
        background = sheet[y0][x0]
        for yy in range(len(rows) * scale):
            for xx in range(len(rows[0]) * scale):
                r, g, b, a = rows[yy // scale][xx // scale]
                sheet[y0 + yy][x0 + xx] = tuple(
                    round((c * a + bg * (255 - a)) / 255) for c, bg in zip((r, g, b), background))
    with open(path, "wb") as out:
        out.write(png_file(width, len(sheet), lambda px, py: sheet[py][px]))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    drawn = []
    for name, draw, sizes in ICONS:
        canvases = [draw(size) for size in sizes]
        drawn.append(canvases)
        with open(os.path.join(here, name), "wb") as out:
            out.write(ico_file(canvases))
    if len(argv) == 3 and argv[1] == "--preview":
        preview(drawn, argv[2])
    elif len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

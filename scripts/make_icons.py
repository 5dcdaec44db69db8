#!/usr/bin/env python3
"""Draws the program's icons (Annexes/icones/) as PNG files.

The icons are the project's own: each is a small drawing function registered
under its file name with @icon(name, width, height). Shapes are painted with
4 x 4 supersampling, so edges are smooth; pixels are RGBA.

    make_icons.py OUTPUT_DIR     writes every icon into OUTPUT_DIR
    make_icons.py --list         prints the file names, one a line

Only the Python standard library is used (zlib and struct write the PNGs).
To add an icon, write a function that takes a Canvas and decorate it with
@icon("file-name.png", width, height).
"""
import math
import os
import struct
import sys
import zlib

ICONS = {}


def icon(name, width, height):
    """Registers a drawing function for one icon file."""
    def register(fn):
        if name in ICONS:
            raise SystemExit("icon %s registered twice" % name)
        ICONS[name] = (width, height, fn)
        return fn
    return register


# ---------------------------------------------------------------- canvas

class Canvas:
    """RGBA pixels in 0..1, (0, 0) at the top left; y grows downwards."""

    SAMPLES = 4

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def paint(self, inside, color, box=None):
        """Blends `color` (r, g, b[, a] in 0..255) over the pixels covered by
        the shape `inside(x, y)`, weighted by the covered share of each pixel."""
        r, g, b = (c / 255.0 for c in color[:3])
        alpha = (color[3] / 255.0) if len(color) > 3 else 1.0
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        n = self.SAMPLES
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / float(n * n)
                p = self.px[py * self.width + px]
                out_a = a + p[3] * (1.0 - a)
                for k, c in enumerate((r, g, b)):
                    p[k] = (c * a + p[k] * p[3] * (1.0 - a)) / out_a if out_a else 0.0
                p[3] = out_a

    def fill(self, color):
        self.paint(lambda x, y: True, color)

    def rect(self, x, y, w, h, color):
        self.paint(lambda px, py: x <= px < x + w and y <= py < y + h, color, (x, y, x + w, y + h))

    def frame(self, x, y, w, h, color, t=1.0):
        def inside(px, py):
            if not (x <= px < x + w and y <= py < y + h):
                return False
            return px < x + t or px >= x + w - t or py < y + t or py >= y + h - t
        self.paint(inside, color, (x, y, x + w, y + h))

    def disc(self, cx, cy, radius, color):
        self.paint(lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius, color,
                   (cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1))

    def line(self, xa, ya, xb, yb, width, color):
        dx, dy = xb - xa, yb - ya
        length2 = dx * dx + dy * dy or 1e-9
        half = width / 2.0

        def inside(px, py):
            t = max(0.0, min(1.0, ((px - xa) * dx + (py - ya) * dy) / length2))
            qx, qy = xa + t * dx - px, ya + t * dy - py
            return qx * qx + qy * qy <= half * half
        self.paint(inside, color, (min(xa, xb) - half - 1, min(ya, yb) - half - 1,
                                   max(xa, xb) + half + 1, max(ya, yb) + half + 1))

    def polygon(self, points, color):
        def inside(px, py):
            c = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.paint(inside, color, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def vertical_gradient(self, top, bottom):
        for py in range(self.height):
            t = py / float(max(1, self.height - 1))
            c = [top[k] + (bottom[k] - top[k]) * t for k in range(3)]
            self.rect(0, py, self.width, 1, c)

    def png(self):
        rows = []
        for py in range(self.height):
            row = bytearray([0])  # filter: none
            for px in range(self.width):
                p = self.px[py * self.width + px]
                row += bytes(max(0, min(255, int(round(c * 255)))) for c in p)
            rows.append(bytes(row))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------- slider knobs

def slider_ball(c, light, dark):
    r = c.width / 2.0
    c.disc(r, r + 0.5, r - 0.5, (0, 0, 0, 70))          # soft shadow
    c.disc(r, r, r - 0.5, dark)
    c.disc(r - 0.8, r - 0.8, r - 2.0, light)
    c.disc(r - 2.0, r - 2.2, r / 3.0, (255, 255, 255, 150))  # highlight


@icon("daz-slider-ball1.png", 14, 14)
def slider_ball_active(c):
    slider_ball(c, (110, 150, 215), (40, 70, 130))


@icon("daz-slider-ball4.png", 14, 14)
def slider_ball_inactive(c):
    slider_ball(c, (190, 190, 190), (120, 120, 120))


# ---------------------------------------------------------------- title bar

@icon("daz-title-bar1.png", 8, 24)
def title_bar_focused(c):
    c.vertical_gradient((96, 128, 180), (52, 78, 128))
    c.rect(0, 0, 8, 1, (150, 175, 215))


@icon("daz-title-bar2.png", 8, 24)
def title_bar_unfocused(c):
    c.vertical_gradient((175, 175, 175), (130, 130, 130))
    c.rect(0, 0, 8, 1, (205, 205, 205))


# ---------------------------------------------------------------- window buttons
# 15 by 15 and opaque: they sit on the title bar without a box of their own, so
# each redraw must cover every pixel of the button.

BUTTON_LOOKS = {
    1: ((205, 208, 214), (150, 155, 165)),  # normal: face top, face bottom
    2: ((235, 240, 250), (185, 200, 225)),  # mouse over
    3: ((140, 145, 155), (185, 190, 200)),  # pushed
}
GLYPH = (35, 40, 50)


def window_button(c, state, glyph):
    top, bottom = BUTTON_LOOKS[state]
    c.vertical_gradient(top, bottom)
    c.frame(0, 0, 15, 15, (60, 65, 80))
    shift = 0.5 if state == 3 else 0.0
    glyph(c, shift)


def close_glyph(c, s):
    c.line(4 + s, 4 + s, 11 + s, 11 + s, 1.8, GLYPH)
    c.line(11 + s, 4 + s, 4 + s, 11 + s, 1.8, GLYPH)


def maximize_glyph(c, s):
    c.frame(3.5 + s, 3.5 + s, 8, 8, GLYPH, 1.0)
    c.rect(3.5 + s, 3.5 + s, 8, 2, GLYPH)


def maximized_glyph(c, s):
    c.frame(5.5 + s, 2.5 + s, 7, 6, GLYPH, 1.0)
    c.rect(2.5 + s, 6 + s, 7, 6, BUTTON_LOOKS[1][0])
    c.frame(2.5 + s, 6 + s, 7, 6, GLYPH, 1.0)
    c.rect(2.5 + s, 6 + s, 7, 2, GLYPH)


def minimize_glyph(c, s):
    c.rect(4 + s, 10 + s, 7, 2, GLYPH)


def shrink_glyph(c, s):
    c.polygon([(3.5 + s, 10 + s), (11.5 + s, 10 + s), (7.5 + s, 5 + s)], GLYPH)


def shrinked_glyph(c, s):
    c.polygon([(3.5 + s, 5 + s), (11.5 + s, 5 + s), (7.5 + s, 10 + s)], GLYPH)


def _register_window_buttons():
    glyphs = {
        "close": close_glyph,
        "maximize": maximize_glyph,
        "maximized": maximized_glyph,
        "minimize": minimize_glyph,
        "shrink": shrink_glyph,
        "shrinked": shrinked_glyph,
    }
    for stem, glyph in glyphs.items():
        for state in (1, 2, 3):
            icon("daz-%s-box%d.png" % (stem, state), 15, 15)(
                lambda c, state=state, glyph=glyph: window_button(c, state, glyph))


_register_window_buttons()


# ---------------------------------------------------------------- message window

def _message_badge(c, light, dark):
    r = c.width / 2.0
    c.disc(r, r + 1.0, r - 1.0, (0, 0, 0, 60))            # soft shadow
    c.disc(r, r, r - 1.5, dark)
    c.disc(r, r, r - 3.0, light)


def _arc(c, cx, cy, radius, start, end, width, color, steps=16):
    """A stroked circular arc, angles in degrees, 0 to the right, clockwise."""
    pts = [(cx + radius * math.cos(math.radians(start + (end - start) * i / steps)),
            cy + radius * math.sin(math.radians(start + (end - start) * i / steps)))
           for i in range(steps + 1)]
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        c.line(xa, ya, xb, yb, width, color)


@icon("daz-msg-question.png", 32, 32)
def message_question(c):
    _message_badge(c, (70, 120, 200), (30, 60, 130))
    white = (255, 255, 255)
    _arc(c, 16, 12.5, 5, 180, 360 + 90, 3.2, white)
    c.line(16, 17.5, 16, 20, 3.2, white)
    c.disc(16, 24.5, 2.0, white)


@icon("daz-msg-info.png", 32, 32)
def message_info(c):
    _message_badge(c, (90, 150, 220), (35, 80, 150))
    white = (255, 255, 255)
    c.disc(16, 9.5, 2.2, white)
    c.rect(14.3, 13.5, 3.4, 11, white)
    c.rect(12.5, 23.5, 7, 2, white)


@icon("daz-msg-attention.png", 32, 32)
def message_attention(c):
    c.polygon([(16, 3.5), (30, 28.5), (2, 28.5)], (120, 90, 0))
    c.polygon([(16, 6.5), (27.5, 27), (4.5, 27)], (250, 200, 40))
    dark = (40, 30, 0)
    c.line(16, 12, 16, 20, 3.0, dark)
    c.disc(16, 24, 1.8, dark)


@icon("daz-msg-error.png", 32, 32)
def message_error(c):
    _message_badge(c, (220, 60, 50), (130, 20, 20))
    white = (255, 255, 255)
    c.line(10.5, 10.5, 21.5, 21.5, 3.4, white)
    c.line(21.5, 10.5, 10.5, 21.5, 3.4, white)


# ---------------------------------------------------------------- main

def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        for name in sorted(ICONS):
            print(name)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name in sorted(ICONS):
        width, height, draw = ICONS[name]
        canvas = Canvas(width, height)
        draw(canvas)
        path = os.path.join(out, name)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(canvas.png())
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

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


# ---------------------------------------------------------------- program icons
# The tool bar, menu and list icons of the program, 20 x 20, each in four
# variants: 1 normal, 2 under the pointer (lighter), 3 pushed (darker, moved
# by one pixel) and 4 inactive (grey and faint). One drawing per file stem;
# the variants are made from it.

INK = (40, 50, 70)
BLUE = (50, 100, 190)
LBLUE = (120, 170, 230)
GREEN = (40, 150, 70)
RED = (200, 50, 40)
YELLOW = (240, 190, 40)
BROWN = (130, 90, 50)
PAPER = (250, 250, 245)
GREY = (150, 150, 155)


def _variant(src, variant):
    """A new canvas: the variant of the drawn icon."""
    out = Canvas(src.width, src.height)
    for y in range(src.height):
        for x in range(src.width):
            sx, sy = (x - 1, y - 1) if variant == 3 else (x, y)
            if not (0 <= sx < src.width and 0 <= sy < src.height):
                continue
            r, g, b, a = src.px[sy * src.width + sx]
            if variant == 2:
                r, g, b = (c + (1.0 - c) * 0.30 for c in (r, g, b))
            elif variant == 3:
                r, g, b = (c * 0.75 for c in (r, g, b))
            elif variant == 4:
                lum = 0.3 * r + 0.59 * g + 0.11 * b
                r = g = b = 0.45 + lum * 0.35
                a *= 0.5
            out.px[y * out.width + x] = [r, g, b, a]
    return out


_DRAWN = {}


def program_icon(stem):
    """Registers the four variants of a 20 x 20 program icon."""
    def register(fn):
        def variant_fn(v):
            def draw(c):
                if stem not in _DRAWN:
                    base = Canvas(20, 20)
                    fn(base)
                    _DRAWN[stem] = base
                c.px = _variant(_DRAWN[stem], v).px
            return draw
        for v in (1, 2, 3, 4):
            icon("%s%d.png" % (stem, v), 20, 20)(variant_fn(v))
        return fn
    return register


def _page(c, x=4, y=2, w=12, h=16):
    c.rect(x, y, w, h, PAPER)
    c.frame(x, y, w, h, INK)


def _arrow_down(c, x, y, color):
    c.line(x, y, x, y + 7, 2.2, color)
    c.polygon([(x - 4, y + 5), (x + 4, y + 5), (x, y + 10)], color)


@program_icon("open")
def draw_open(c):
    c.polygon([(1, 5), (7, 5), (9, 7), (18, 7), (18, 17), (1, 17)], (200, 150, 50))
    c.polygon([(3, 10), (19.5, 10), (17, 17), (1, 17)], YELLOW)
    c.line(1, 17, 18, 17, 1.0, BROWN)


@program_icon("save")
def draw_save(c):
    c.rect(2, 2, 16, 16, BLUE)
    c.rect(5, 2, 10, 6, PAPER)
    c.rect(11, 3, 2, 4, INK)
    c.rect(5, 11, 10, 7, (220, 225, 235))
    c.frame(2, 2, 16, 16, INK)


@program_icon("close")
def draw_close(c):
    _page(c)
    c.line(7, 7, 13, 13, 2.2, RED)
    c.line(13, 7, 7, 13, 2.2, RED)


@program_icon("prefs")
def draw_prefs(c):
    for k in range(8):
        a = k * math.pi / 4
        c.line(10, 10, 10 + 8 * math.cos(a), 10 + 8 * math.sin(a), 3.2, (80, 95, 125))
    c.disc(10, 10, 6, (80, 95, 125))
    c.disc(10, 10, 2.5, (255, 255, 255))


@program_icon("tools")
def draw_tools(c):
    c.line(4, 16, 13, 7, 3.0, BROWN)
    c.disc(14, 6, 4.5, GREY)
    c.disc(16, 4, 2.2, (255, 255, 255, 0))
    c.polygon([(14, 2), (18, 2), (18, 6)], (0, 0, 0, 0))


@program_icon("view")
def draw_view(c):
    c.polygon([(1, 10), (6, 5), (14, 5), (19, 10), (14, 15), (6, 15)], PAPER)
    c.disc(10, 10, 4.5, BLUE)
    c.disc(10, 10, 2, INK)
    c.line(1, 10, 6, 5, 1.2, INK)
    c.line(6, 5, 14, 5, 1.2, INK)
    c.line(14, 5, 19, 10, 1.2, INK)
    c.line(1, 10, 6, 15, 1.2, INK)
    c.line(6, 15, 14, 15, 1.2, INK)
    c.line(14, 15, 19, 10, 1.2, INK)


@program_icon("define")
def draw_define(c):
    for x, y in ((4, 15), (10, 5), (16, 12)):
        c.disc(x, y, 2.3, RED)
    c.line(4, 15, 10, 5, 1.2, INK)
    c.line(10, 5, 16, 12, 1.2, INK)


@program_icon("analyse")
def draw_analyse(c):
    c.rect(2, 17, 16, 1.5, INK)
    for i, h in enumerate((6, 11, 8, 14)):
        c.rect(3 + i * 4, 17 - h, 3, h, (BLUE, GREEN, YELLOW, RED)[i])


@program_icon("help")
def draw_help(c):
    c.disc(10, 10, 9, BLUE)
    _arc(c, 10, 7.5, 3.5, 180, 360 + 90, 2.4, (255, 255, 255))
    c.line(10, 11, 10, 12.5, 2.4, (255, 255, 255))
    c.disc(10, 15.5, 1.5, (255, 255, 255))


@program_icon("about")
def draw_about(c):
    c.disc(10, 10, 9, GREEN)
    c.disc(10, 5.5, 1.7, (255, 255, 255))
    c.rect(8.8, 8.5, 2.4, 8, (255, 255, 255))


@program_icon("exit")
def draw_exit(c):
    c.rect(3, 2, 9, 16, BROWN)
    c.frame(3, 2, 9, 16, INK)
    c.line(9, 10, 18, 10, 2.2, RED)
    c.polygon([(14, 6), (19, 10), (14, 14)], RED)


@program_icon("execute")
def draw_execute(c):
    c.polygon([(5, 3), (17, 10), (5, 17)], GREEN)


@program_icon("stop")
def draw_stop(c):
    c.polygon([(6, 1.5), (14, 1.5), (18.5, 6), (18.5, 14), (14, 18.5), (6, 18.5), (1.5, 14), (1.5, 6)], RED)
    c.rect(5, 8.5, 10, 3, (255, 255, 255))


@program_icon("create")
def draw_create(c):
    _page(c)
    c.disc(14.5, 14.5, 5, GREEN)
    c.rect(11.5, 13.7, 6, 1.6, (255, 255, 255))
    c.rect(13.7, 11.5, 1.6, 6, (255, 255, 255))


@program_icon("delete")
def draw_delete(c):
    c.rect(4, 4, 12, 2, INK)
    c.rect(8, 2, 4, 2, INK)
    c.polygon([(5, 7), (15, 7), (14, 18), (6, 18)], (110, 115, 130))
    for x in (8, 10, 12):
        c.line(x, 9, x, 16, 1.0, INK)


@program_icon("info")
def draw_info(c):
    c.disc(10, 10, 9, LBLUE)
    c.disc(10, 5.5, 1.7, INK)
    c.rect(8.8, 8.5, 2.4, 8, INK)


@program_icon("action")
def draw_action(c):
    c.polygon([(11, 1), (4, 11), (9, 11), (8, 19), (16, 8), (11, 8)], YELLOW)
    c.line(11, 1, 4, 11, 0.8, BROWN)
    c.line(8, 19, 16, 8, 0.8, BROWN)


@program_icon("lecture")
def draw_lecture(c):
    c.polygon([(1, 4), (10, 6), (10, 18), (1, 16)], PAPER)
    c.polygon([(19, 4), (10, 6), (10, 18), (19, 16)], PAPER)
    c.line(1, 4, 10, 6, 1.0, BLUE)
    c.line(10, 6, 19, 4, 1.0, BLUE)
    c.line(1, 16, 10, 18, 1.0, BLUE)
    c.line(10, 18, 19, 16, 1.0, BLUE)
    c.line(10, 6, 10, 18, 1.0, BLUE)
    for y in (8, 11, 14):
        c.line(3, y, 8, y + 1, 0.8, GREY)
        c.line(12, y + 1, 17, y, 0.8, GREY)


@program_icon("camera")
def draw_camera(c):
    c.rect(2, 6, 16, 11, INK)
    c.rect(6, 4, 6, 3, INK)
    c.disc(10, 11.5, 4, LBLUE)
    c.disc(10, 11.5, 2, BLUE)


@program_icon("video")
def draw_video(c):
    c.rect(1, 6, 12, 10, INK)
    c.polygon([(13, 11), (19, 6), (19, 16)], INK)
    c.disc(7, 11, 2.5, RED)


@program_icon("non")
def draw_non(c):
    c.disc(10, 10, 8.5, RED)
    c.disc(10, 10, 6, (255, 255, 255, 0))
    c.line(4.5, 15.5, 15.5, 4.5, 2.6, (255, 255, 255))


@program_icon("see")
def draw_see(c):
    c.polygon([(1, 10), (6, 6), (14, 6), (19, 10), (14, 14), (6, 14)], PAPER)
    c.disc(10, 10, 3.5, INK)


@program_icon("seeplus")
def draw_seeplus(c):
    draw_see(c)
    c.rect(13, 15, 6, 2, GREEN)
    c.rect(15, 13, 2, 6, GREEN)


@program_icon("export")
def draw_export(c):
    _page(c, 2, 2, 11, 15)
    c.line(8, 10, 16, 10, 2.2, GREEN)
    c.polygon([(14, 6), (19, 10), (14, 14)], GREEN)


@program_icon("bas")
def draw_bas(c):
    c.polygon([(3, 6), (17, 6), (10, 15)], INK)


@program_icon("haut")
def draw_haut(c):
    c.polygon([(3, 14), (17, 14), (10, 5)], INK)


@program_icon("menu")
def draw_menu(c):
    for y in (5, 9, 13):
        c.rect(3, y, 14, 2, INK)


@program_icon("plus")
def draw_plus(c):
    c.rect(3, 8.5, 14, 3, GREEN)
    c.rect(8.5, 3, 3, 14, GREEN)


def _box3d(c, color):
    c.polygon([(3, 7), (11, 7), (11, 17), (3, 17)], color)
    c.polygon([(3, 7), (8, 3), (16, 3), (11, 7)], LBLUE)
    c.polygon([(11, 7), (16, 3), (16, 13), (11, 17)], BLUE)
    for a, b in (((3, 7), (11, 7)), ((11, 7), (11, 17)), ((3, 17), (11, 17)), ((3, 7), (3, 17)),
                 ((3, 7), (8, 3)), ((8, 3), (16, 3)), ((16, 3), (11, 7)), ((16, 3), (16, 13)),
                 ((16, 13), (11, 17))):
        c.line(a[0], a[1], b[0], b[1], 0.9, INK)


@program_icon("para")
def draw_para(c):
    _box3d(c, (180, 200, 235))


@program_icon("persp")
def draw_persp(c):
    c.polygon([(2, 5), (11, 7), (11, 15), (2, 18)], (180, 200, 235))
    c.polygon([(11, 7), (18, 8), (18, 14), (11, 15)], BLUE)
    for a, b in (((2, 5), (11, 7)), ((11, 7), (11, 15)), ((2, 18), (11, 15)), ((2, 5), (2, 18)),
                 ((11, 7), (18, 8)), ((18, 8), (18, 14)), ((18, 14), (11, 15))):
        c.line(a[0], a[1], b[0], b[1], 0.9, INK)


@program_icon("ster")
def draw_ster(c):
    c.disc(10, 10, 8.5, INK)
    c.disc(10, 10, 7.5, (200, 225, 250))
    c.disc(10, 10, 4, (170, 200, 240))
    c.line(2, 10, 18, 10, 0.8, INK)
    c.line(10, 2, 10, 18, 0.8, INK)


@program_icon("stersol")
def draw_stersol(c):
    draw_ster(c)
    _arc(c, 10, 15, 8, 200, 340, 1.6, (230, 120, 20))
    c.disc(10, 7, 2, YELLOW)


@program_icon("pis")
def draw_pis(c):
    for x, y in ((5, 5), (14, 7), (7, 14), (15, 15)):
        c.disc(x, y, 2.3, RED)


@program_icon("poly")
def draw_poly(c):
    pts = [(2, 16), (7, 5), (12, 13), (18, 3)]
    for a, b in zip(pts, pts[1:]):
        c.line(a[0], a[1], b[0], b[1], 1.6, BLUE)
    for x, y in pts:
        c.disc(x, y, 1.8, RED)


@program_icon("surface")
def draw_surface(c):
    pts = [(2, 6), (12, 2), (18, 12), (8, 18)]
    c.polygon(pts, (150, 200, 240))
    for a, b in zip(pts, pts[1:] + pts[:1]):
        c.line(a[0], a[1], b[0], b[1], 1.2, BLUE)
    for x in (7, 11):
        for y in (8, 12):
            c.disc(x, y, 1.1, RED)


@program_icon("gaba")
def draw_gaba(c):
    c.polygon([(3, 16), (7, 4), (17, 6), (15, 17)], (255, 255, 255, 0))
    pts = [(3, 16), (7, 4), (17, 6), (15, 17)]
    for a, b in zip(pts, pts[1:] + pts[:1]):
        c.line(a[0], a[1], b[0], b[1], 1.2, INK)
    for x, y in pts:
        c.rect(x - 1.5, y - 1.5, 3, 3, BLUE)


def _trunk(c):
    c.rect(9, 12, 2, 7, BROWN)


@program_icon("arbre")
def draw_arbre(c):
    _trunk(c)
    c.disc(10, 8, 6.5, GREEN)
    c.disc(8, 6, 2, (110, 200, 120))


@program_icon("arbrecyl")
def draw_arbrecyl(c):
    _trunk(c)
    c.rect(5, 2, 10, 11, GREEN)


@program_icon("arbrecon")
def draw_arbrecon(c):
    _trunk(c)
    c.polygon([(10, 1), (17, 14), (3, 14)], GREEN)


@program_icon("arbresph")
def draw_arbresph(c):
    _trunk(c)
    c.disc(10, 7.5, 6.5, GREEN)
    _arc(c, 10, 7.5, 4.5, 200, 260, 1.2, (150, 220, 160))


@program_icon("volume")
def draw_volume(c):
    _box3d(c, (210, 190, 160))


def _magnifier(c):
    c.line(12, 12, 18, 18, 3.0, BROWN)
    c.disc(8, 8, 6.5, INK)
    c.disc(8, 8, 5.2, (225, 240, 255))


@program_icon("zin")
def draw_zin(c):
    _magnifier(c)
    c.rect(5, 7.2, 6, 1.6, INK)
    c.rect(7.2, 5, 1.6, 6, INK)


@program_icon("zout")
def draw_zout(c):
    _magnifier(c)
    c.rect(5, 7.2, 6, 1.6, INK)


@program_icon("zshift")
def draw_zshift(c):
    c.line(10, 2, 10, 18, 1.6, INK)
    c.line(2, 10, 18, 10, 1.6, INK)
    for pts in (((10, 0.5), (6.5, 4.5), (13.5, 4.5)), ((10, 19.5), (6.5, 15.5), (13.5, 15.5)),
                ((0.5, 10), (4.5, 6.5), (4.5, 13.5)), ((19.5, 10), (15.5, 6.5), (15.5, 13.5))):
        c.polygon(list(pts), INK)


@program_icon("reset")
def draw_reset(c):
    _arc(c, 10, 10, 6.5, -60, 220, 2.2, BLUE)
    c.polygon([(1.5, 8), (8, 8), (4.5, 13.5)], BLUE)


@program_icon("digger")
def draw_digger(c):
    c.rect(2, 11, 11, 5, YELLOW)
    c.rect(5, 7, 5, 4, YELLOW)
    c.disc(5, 16.5, 2, INK)
    c.disc(11, 16.5, 2, INK)
    c.line(12, 11, 16, 5, 1.8, BROWN)
    c.line(16, 5, 18, 12, 1.8, BROWN)
    c.polygon([(16, 12), (19.5, 12), (18, 15)], BROWN)


@program_icon("bq_icon")
def draw_bq_icon(c):
    c.rect(1, 1, 18, 18, (90, 140, 210))
    c.rect(3, 8, 4, 10, (235, 235, 235))
    c.rect(8, 4, 5, 14, (250, 250, 250))
    c.rect(14, 10, 4, 8, (225, 225, 225))
    c.disc(15, 5, 2.5, YELLOW)
    c.frame(1, 1, 18, 18, INK)


@program_icon("done")
def draw_done(c):
    c.disc(10, 10, 8.5, GREEN)
    c.line(5.5, 10, 8.5, 13.5, 2.4, (255, 255, 255))
    c.line(8.5, 13.5, 14.5, 6, 2.4, (255, 255, 255))


@program_icon("afaire")
def draw_afaire(c):
    c.disc(10, 10, 8.5, GREY)
    c.disc(10, 10, 6.8, (255, 255, 255))
    c.line(10, 10, 10, 5, 1.6, INK)
    c.line(10, 10, 13.5, 12, 1.6, INK)


@program_icon("stopped")
def draw_stopped(c):
    c.disc(10, 10, 8.5, (230, 140, 30))
    c.rect(6.5, 6, 2.5, 8, (255, 255, 255))
    c.rect(11, 6, 2.5, 8, (255, 255, 255))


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

"""A small raster chart: lines on logarithmic axes with grid, ticks, labels and a legend,
written as PNG by the sample scene's writer. Text is a 5 x 7 capitals font."""

import math

from gallery.png import write_png

GLYPHS = {
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 11001 10101 10011 10001 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 01010 01010 00100 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    " ": "00000 00000 00000 00000 00000 00000 00000", ".": "00000 00000 00000 00000 00000 01100 01100",
    ",": "00000 00000 00000 00000 01100 00100 01000", "-": "00000 00000 00000 11111 00000 00000 00000",
    "(": "00010 00100 01000 01000 01000 00100 00010", ")": "01000 00100 00010 00010 00010 00100 01000",
    "/": "00001 00010 00010 00100 01000 01000 10000", ":": "00000 01100 01100 00000 01100 01100 00000",
    "=": "00000 00000 11111 00000 11111 00000 00000",
}
WHITE, BLACK, GREY, LIGHT = (255, 255, 255), (0, 0, 0), (120, 120, 120), (225, 225, 225)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.rows = [[WHITE] * w for _ in range(h)]

    def dot(self, x, y, c, size=1):
        for dy in range(size):
            for dx in range(size):
                xi, yi = int(x) + dx - size // 2, int(y) + dy - size // 2
                if 0 <= xi < self.w and 0 <= yi < self.h:
                    self.rows[yi][xi] = c

    def line(self, x0, y0, x1, y1, c, size=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            t = i / n
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, c, size)

    def text(self, x, y, s, c=BLACK, scale=2, centred=False):
        s = s.upper()
        if centred:
            x -= text_width(s, scale) // 2
        for k, ch in enumerate(s):
            rows = GLYPHS.get(ch, GLYPHS[" "]).split()
            for r, bits in enumerate(rows):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                self.dot(x + (k * 6 + col) * scale + dx, y + r * scale + dy, c)

    def save(self, path):
        write_png(path, self.w, self.h, self.rows)


def text_width(s, scale=2):
    return (len(s) * 6 - 1) * scale


def decades(lo, hi):
    """Tick values 1, 2, 5 per decade from lo to hi."""
    out = []
    e = math.floor(math.log10(lo))
    while 10 ** e <= hi:
        out += [m * 10 ** e for m in (1, 2, 5) if lo <= m * 10 ** e <= hi]
        e += 1
    return out


def bounds(lo, hi):
    """The 1-2-5 values just outside lo and hi."""
    e = math.floor(math.log10(lo))
    low = max(m * 10 ** e for m in (1, 2, 5) if m * 10 ** e <= lo)
    e = math.floor(math.log10(hi))
    high = min(m * 10 ** k for k in (e, e + 1) for m in (1, 2, 5) if m * 10 ** k >= hi)
    return low, high


def label(v):
    return ("%g" % v) if v < 1e5 else "%dE%d" % (v / 10 ** int(math.log10(v)), math.log10(v))


def log_chart(path, title, x_name, y_name, series, size=(900, 600)):
    """`series` = [(legend, colour, [(x, y)])] drawn as lines with dots on log-log axes."""
    w, h = size
    c = Canvas(w, h)
    left, right, top, bottom = 90, w - 30, 60, h - 70
    xs = [x for _, _, pts in series for x, _ in pts]
    ys = [y for _, _, pts in series for _, y in pts]
    x_lo, x_hi = bounds(min(xs), max(xs))
    y_lo, y_hi = bounds(min(ys), max(ys))

    def px(x):
        return left + (math.log10(x) - math.log10(x_lo)) / math.log10(x_hi / x_lo) * (right - left)

    def py(y):
        return bottom - (math.log10(y) - math.log10(y_lo)) / math.log10(y_hi / y_lo) * (bottom - top)

    for v in decades(x_lo, x_hi):
        c.line(px(v), top, px(v), bottom, LIGHT)
        c.text(px(v), bottom + 10, label(v), GREY, 2, centred=True)
    for v in decades(y_lo, y_hi):
        c.line(left, py(v), right, py(v), LIGHT)
        c.text(left - 10 - text_width(label(v)), py(v) - 7, label(v), GREY, 2)
    c.line(left, bottom, right, bottom, BLACK)
    c.line(left, top, left, bottom, BLACK)
    c.text(w // 2, 18, title, BLACK, 2, centred=True)
    c.text((left + right) // 2, h - 30, x_name, BLACK, 2, centred=True)
    c.text(10, top - 30, y_name, BLACK, 2)
    for k, (legend, colour, pts) in enumerate(series):
        pts = sorted(pts)
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            c.line(px(x0), py(y0), px(x1), py(y1), colour, 3)
        for x, y in pts:
            c.dot(px(x), py(y), colour, 9)
        ly = top + 12 + 22 * k
        c.line(left + 20, ly + 6, left + 60, ly + 6, colour, 3)
        c.text(left + 70, ly, legend, BLACK, 2)
    c.save(path)

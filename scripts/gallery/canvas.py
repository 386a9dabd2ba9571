"""Painting helpers. An image is [width, height, rows of (r, g, b) tuples]."""

import math
import random


def new_image(w, h, colour=(0, 0, 0)):
    return [w, h, [[colour] * w for _ in range(h)]]


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def mix(a, b, t):
    return tuple(clamp8(a[i] + (b[i] - a[i]) * t) for i in range(3))


def scale(c, f):
    return tuple(clamp8(x * f) for x in c)


class Noise:
    """Tileable value noise with the given period in texels."""

    def __init__(self, seed, period_x, period_y, cell):
        rng = random.Random(seed)
        self.nx = max(1, period_x // cell)
        self.ny = max(1, period_y // cell)
        self.cell = cell
        self.grid = [[rng.random() for _ in range(self.nx)] for _ in range(self.ny)]

    def at(self, x, y):
        fx, fy = x / self.cell, y / self.cell
        ix, iy = int(math.floor(fx)), int(math.floor(fy))
        tx, ty = fx - ix, fy - iy
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        g = self.grid

        def v(i, j):
            return g[j % self.ny][i % self.nx]

        a = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx
        b = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx
        return a + (b - a) * ty


def fractal(noises, x, y):
    total, weight, amp = 0.0, 0.0, 1.0
    for n in noises:
        total += n.at(x, y) * amp
        weight += amp
        amp *= 0.5
    return total / weight


def octaves(seed, w, h, first_cell, count=3):
    out, cell = [], first_cell
    for i in range(count):
        out.append(Noise(seed * 31 + i, w, h, max(1, cell)))
        cell //= 2
    return out


FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
}


def text_mask(text, size):
    """Set of (x, y) texels covered by text in the 5x7 font, each font pixel size x size."""
    cells = set()
    for k, ch in enumerate(text):
        rows = FONT[ch]
        for r, row in enumerate(rows):
            for c, bit in enumerate(row):
                if bit == "1":
                    for dy in range(size):
                        for dx in range(size):
                            cells.add(((k * 6 + c) * size + dx, r * size + dy))
    return cells, (len(text) * 6 - 1) * size, 7 * size


def draw_text(img, text, size, left, top, colour, shadow=None):
    cells, _, _ = text_mask(text, size)
    w, h, px = img
    if shadow:
        for x, y in cells:
            if 0 <= left + x + 1 < w and 0 <= top + y + 1 < h:
                px[top + y + 1][left + x + 1] = shadow
    for x, y in cells:
        if 0 <= left + x < w and 0 <= top + y < h:
            px[top + y][left + x] = colour


def draw_globe(img, cx, cy, r, ocean, land, line, light=(-0.5, -0.6, 0.62)):
    w, h, px = img
    ln = math.sqrt(sum(c * c for c in light))
    light = tuple(c / ln for c in light)
    tilt = math.radians(23)
    land_noise = octaves(77, 64, 64, 16, 3)
    for y in range(max(0, int(cy - r - 1)), min(h, int(cy + r + 2))):
        for x in range(max(0, int(cx - r - 1)), min(w, int(cx + r + 2))):
            dx, dy = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
            d2 = dx * dx + dy * dy
            if d2 > 1.0:
                continue
            dz = math.sqrt(1.0 - d2)
            # Surface point turned by the axial tilt, then latitude and longitude.
            ty = dy * math.cos(tilt) - dx * math.sin(tilt)
            tx = dx * math.cos(tilt) + dy * math.sin(tilt)
            lat = math.asin(max(-1.0, min(1.0, -ty)))
            lon = math.atan2(tx, dz) + 0.6
            u = (lon / (2 * math.pi)) % 1.0
            v = lat / math.pi + 0.5
            n = fractal(land_noise, u * 64, v * 64)
            base = land if n > 0.56 and abs(lat) < 1.2 else ocean
            if abs(lat) > 1.25:
                base = (235, 240, 245)
            grid = min(abs((math.degrees(lon) % 30) - 15) - 13.8, abs((math.degrees(lat) % 30) - 15) - 13.8)
            if grid > 0:
                base = mix(base, line, 0.7)
            lit = max(0.0, dx * light[0] + dy * light[1] + dz * light[2])
            shade = 0.25 + 0.85 * lit
            c = scale(base, shade)
            highlight = max(0.0, lit) ** 24
            c = mix(c, (255, 255, 255), highlight * 0.8)
            edge = min(1.0, (1.0 - math.sqrt(d2)) * r)  # soft rim
            px[y][x] = mix(px[y][x], c, edge)

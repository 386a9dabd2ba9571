"""The tiled surfaces: brick, stone, parquet, wood panels, wall and floor tiles, the iron gate.
Each returns an RGB image, or indices and a palette for the palette kinds."""

import math
import random

from .canvas import fractal, mix, new_image, octaves, scale


def tex_brick():
    w, h = 128, 64
    img = new_image(w, h)
    rng = random.Random(11)
    tints = {}
    nz = octaves(12, w, h, 16, 4)
    for y in range(h):
        row = y // 16
        for x in range(w):
            xs = (x + (16 if row % 2 else 0)) % w
            bx, by = xs // 32, row
            if (bx, by) not in tints:
                tints[(bx, by)] = (rng.uniform(-0.12, 0.12), rng.uniform(-0.08, 0.08))
            mortar = (y % 16) >= 14 or (xs % 32) >= 30
            n = fractal(nz, x, y)
            if mortar:
                c = mix((150, 146, 138), (205, 200, 190), n)
            else:
                t, g = tints[(bx, by)]
                base = (168 + 60 * t, 72 + 40 * t + 30 * g, 52 + 25 * t)
                c = scale(base, 0.8 + 0.4 * n)
                # A lighter top edge and a darker lower edge give each brick some relief.
                if y % 16 == 0:
                    c = scale(c, 1.15)
                elif y % 16 == 13:
                    c = scale(c, 0.8)
            img[2][y][x] = c
    return img


def tex_stone():
    w, h = 128, 128
    img = new_image(w, h)
    rng = random.Random(21)
    tints = [[(rng.uniform(-10, 10), rng.uniform(-8, 8)) for _ in range(2)] for _ in range(2)]
    nz = octaves(22, w, h, 32, 5)
    vein = octaves(23, w, h, 16, 3)
    for y in range(h):
        for x in range(w):
            sx, sy = x // 64, y // 64
            lx, ly = x % 64, y % 64
            if lx >= 62 or ly >= 62:
                img[2][y][x] = (96, 90, 84)
                continue
            t, g = tints[sy][sx]
            n = fractal(nz, x, y)
            v = abs(fractal(vein, x, y) - 0.5)
            base = (196 + t, 186 + t + g, 168 + t - g)
            c = scale(base, 0.86 + 0.22 * n)
            if v < 0.03:
                c = scale(c, 0.86)
            if lx == 0 or ly == 0:
                c = scale(c, 1.08)
            elif lx == 61 or ly == 61:
                c = scale(c, 0.85)
            img[2][y][x] = c
    return img


def wood_colour(grain_pos, seed_noise, base, dark):
    ring = 0.5 + 0.5 * math.sin(grain_pos)
    c = mix(base, dark, ring * 0.45 + seed_noise * 0.35)
    return c


def tex_parquet():
    w, h = 128, 128
    img = new_image(w, h)
    rng = random.Random(31)
    nz = octaves(32, w, h, 16, 3)
    planks = {}
    for y in range(h):
        for x in range(w):
            col = x // 16
            yy = (y + (32 if col % 2 else 0)) % h
            pl = (col, yy // 64)
            if pl not in planks:
                planks[pl] = (rng.uniform(0.85, 1.12), rng.uniform(0, 6.28), rng.uniform(0.18, 0.3))
            f, phase, freq = planks[pl]
            lx, ly = x % 16, yy % 64
            if lx == 15 or ly == 63:
                img[2][y][x] = (62, 38, 22)
                continue
            n = fractal(nz, x * 3, y * 0.5)
            grain = lx * freq * 2.2 + phase + 2.5 * n
            c = wood_colour(grain, n, (196, 140, 84), (128, 80, 42))
            img[2][y][x] = scale(c, f)
    return img


def paint_wood_panel(img, x0, y0, w, h, seed):
    """Frame-and-panel wainscot: stiles and rails around a bevelled raised panel."""
    nz = octaves(seed, 64, 256, 16, 3)
    base, dark = (150, 92, 50), (96, 54, 26)
    px = img[2]
    m = max(6, w // 8)
    for y in range(h):
        for x in range(w):
            n = fractal(nz, x * 0.6, y * 2.0)
            inside = m <= x < w - m and m <= y < h - m
            if inside:
                # Vertical grain in the panel.
                grain = x * 0.9 + 3.0 * n
            else:
                # Stiles vertical grain, rails horizontal.
                grain = (y * 0.9 if (y < m or y >= h - m) and m <= x < w - m else x * 0.9) + 3.0 * n
            c = wood_colour(grain, n, base, dark)
            if inside:
                # Bevel: light from the top left.
                d = min(x - m, y - m, w - m - 1 - x, h - m - 1 - y)
                if d < 4:
                    if (x - m) <= d or (y - m) <= d:
                        c = scale(c, 1.22)
                    else:
                        c = scale(c, 0.72)
                else:
                    c = scale(c, 1.06)
            else:
                if x == 0 or y == 0:
                    c = scale(c, 1.15)
                if x == w - 1 or y == h - 1:
                    c = scale(c, 0.7)
            px[y0 + y][x0 + x] = c


def tex_woodpanel():
    img = new_image(64, 128)
    paint_wood_panel(img, 0, 0, 64, 128, 41)
    return img


def tex_walltile():
    w, h = 64, 64
    img = new_image(w, h)
    nz = octaves(52, w, h, 8, 2)
    blue = (38, 78, 150)
    for y in range(h):
        for x in range(w):
            tx, ty = x // 16, y // 16
            lx, ly = x % 16, y % 16
            if lx == 15 or ly == 15:
                img[2][y][x] = (168, 170, 166)
                continue
            n = fractal(nz, x, y)
            c = scale((236, 238, 232), 0.95 + 0.06 * n)
            if lx == 0 or ly == 0:
                c = scale(c, 1.04)
            # Every other tile carries a small blue flower, Delft style.
            if (tx + ty) % 2 == 0:
                dx, dy = lx - 7, ly - 7
                r = math.hypot(dx, dy)
                ang = math.atan2(dy, dx)
                petal = 3.2 + 2.2 * abs(math.cos(2 * ang))
                if r < 1.5:
                    c = (200, 160, 60)
                elif r < petal:
                    c = mix(blue, c, r / (petal + 2))
                elif max(abs(dx), abs(dy)) >= 6 and (abs(dx) == abs(dy)):
                    c = mix(blue, c, 0.3)
            img[2][y][x] = c
    return img


def tex_floortile():
    """Indices and palette: terracotta and cream squares with a small diamond at each corner."""
    w, h = 64, 64
    nz = octaves(61, w, h, 8, 3)
    palette = []
    for i in range(128):
        palette.append(mix((150, 64, 40), (205, 110, 70), i / 127))
    for i in range(128):
        palette.append(mix((200, 188, 160), (244, 236, 214), i / 127))
    idx = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            sx, sy = x // 32, y // 32
            lx, ly = x % 32, y % 32
            n = fractal(nz, x, y)
            cream = (sx + sy) % 2 == 1
            # Diamonds where four squares meet, in the other colour.
            cx = min(lx, 32 - lx)
            cy = min(ly, 32 - ly)
            if cx + cy < 6:
                cream = not cream
            shade = 0.55 + 0.45 * n
            if lx == 0 or ly == 0:
                shade *= 0.55
            i = int(min(127, max(0, shade * 127)))
            idx[y][x] = i + (128 if cream else 0)
    return idx, palette


def tex_gate():
    """Indices and palette; index 0 is black and is drawn transparent."""
    w, h = 64, 128
    palette = [(0, 0, 0)]
    for i in range(1, 256):
        palette.append(mix((34, 36, 44), (170, 176, 188), (i - 1) / 254))
    idx = [[0] * w for _ in range(h)]

    def iron(x, y, light):
        if 0 <= x < w and 0 <= y < h:
            idx[y][x] = max(1, min(255, int(30 + 200 * light)))

    # Frame: posts at the sides, rails at the top, the middle and the bottom.
    for y in range(h):
        for x in list(range(0, 4)) + list(range(60, 64)):
            iron(x, y, 0.35 + 0.3 * ((x % 4) in (1, 2)))
    for ry in (0, 1, 2, 3, 40, 41, 42, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127):
        for x in range(w):
            iron(x, ry, 0.4 + (0.25 if ry in (1, 41, 119) else 0.0))
    # Bars, with a round highlight across their width.
    for bx in (10, 20, 30, 40, 50):
        for y in range(4, 118):
            for k in range(3):
                iron(bx + k, y, [0.3, 0.6, 0.25][k])
        # Spear tips above the middle rail.
        for k in range(5):
            for dx in range(-2 + k // 2, 3 - k // 2):
                iron(bx + 1 + dx, 39 - k, 0.55)
    # Scrolls in the top panel.
    for cx in (16, 36, 46):
        for cy in (16, 28):
            for a in range(0, 360, 4):
                r = 3.0 + a / 360 * 4.0
                x = int(round(cx + r * math.cos(math.radians(a + cy * 7))))
                y = int(round(cy + r * math.sin(math.radians(a + cy * 7))))
                iron(x, y, 0.55)
                iron(x + 1, y, 0.4)
    # A low cross-hatch in the bottom part keeps the gate from looking empty.
    for y in range(96, 118):
        for x in range(4, 60):
            if (x + y) % 12 == 0 or (x - y) % 12 == 0:
                iron(x, y, 0.45)
    return idx, palette


def pcx_indices(img):
    """Palette for the brick image: a ramp of brick reds and a ramp of mortar greys."""
    w, h, px = img
    reds = [mix((96, 34, 24), (226, 120, 86), i / 191) for i in range(192)]
    greys = [mix((140, 136, 128), (214, 208, 198), i / 63) for i in range(64)]
    palette = reds + greys

    def nearest(c, lo, hi):
        best, bi = None, lo
        for i in range(lo, hi):
            p = palette[i]
            d = (p[0] - c[0]) ** 2 + (p[1] - c[1]) ** 2 + (p[2] - c[2]) ** 2
            if best is None or d < best:
                best, bi = d, i
        return bi

    cache = {}
    idx = []
    for row in px:
        out = []
        for c in row:
            if c not in cache:
                grey = abs(c[0] - c[2]) < 30
                cache[c] = nearest(c, 192, 256) if grey else nearest(c, 0, 192)
            out.append(cache[c])
        idx.append(out)
    return idx, palette

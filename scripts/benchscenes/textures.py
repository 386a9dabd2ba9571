"""The eight 256 x 256 textures every benchmark scene uses: six 5-6-5 HPC files, one 8-bit
palette PCX and one 24-bit PCX. Painted from seeded noise, so every run writes the same bytes."""

import math
import os
import random

from gallery.canvas import fractal, mix, octaves, scale
from gallery.pcx import write_pcx24, write_pcx8
from gallery.xpc import write_hpc

SIZE = 256

# Role in the scenes -> file name.
FILES = {
    "brick": "brick.hpc", "floor": "floortile.hpc", "ceiling": "ceiling.hpc",
    "wood": "woodpanel.hpc", "metal": "metalpanel.hpc", "poster": "poster.hpc",
    "stone": "stone.pcx", "plaster": "plaster.pcx",
}

# Shown where a texture is missing.
FALLBACK = {
    "brick": (150, 70, 50), "floor": (180, 170, 150), "ceiling": (210, 210, 200),
    "wood": (140, 90, 50), "metal": (120, 130, 140), "poster": (90, 120, 160),
    "stone": (150, 140, 125), "plaster": (200, 190, 170),
}


def image(paint):
    px = [[paint(x, y) for x in range(SIZE)] for y in range(SIZE)]
    return [SIZE, SIZE, px]


def brick():
    rng = random.Random(101)
    tints = {}
    nz = octaves(102, SIZE, SIZE, 32, 3)

    def paint(x, y):
        row = y // 32
        xs = (x + (32 if row % 2 else 0)) % SIZE
        key = (xs // 64, row)
        if key not in tints:
            tints[key] = rng.uniform(0.82, 1.12)
        n = fractal(nz, x, y)
        if y % 32 >= 29 or xs % 64 >= 61:
            return mix((140, 136, 128), (196, 192, 182), n)
        c = scale((172, 78, 54), tints[key] * (0.82 + 0.36 * n))
        return scale(c, 1.12) if y % 32 == 0 else c
    return image(paint)


def floor_tiles():
    nz = octaves(111, SIZE, SIZE, 16, 2)

    def paint(x, y):
        if x % 64 >= 62 or y % 64 >= 62:
            return (70, 66, 60)
        n = fractal(nz, x, y)
        dark = (x // 64 + y // 64) % 2
        return scale((92, 84, 76) if dark else (214, 206, 188), 0.9 + 0.2 * n)
    return image(paint)


def ceiling_panels():
    nz = octaves(121, SIZE, SIZE, 8, 2)

    def paint(x, y):
        if x % 128 < 3 or y % 128 < 3:
            return (150, 150, 146)
        n = fractal(nz, x, y)
        c = scale((226, 224, 216), 0.93 + 0.08 * n)
        return scale(c, 0.85) if x % 8 == 4 and y % 8 == 4 else c
    return image(paint)


def wood_panel():
    rng = random.Random(131)
    planks = [(rng.uniform(0.85, 1.1), rng.uniform(0, 6.28)) for _ in range(8)]
    nz = octaves(132, SIZE, SIZE, 32, 3)

    def paint(x, y):
        k = x // 32
        if x % 32 == 31:
            return (58, 34, 20)
        f, phase = planks[k]
        n = fractal(nz, x * 2, y * 0.5)
        ring = 0.5 + 0.5 * math.sin((x % 32) * 0.45 + phase + 4.0 * n)
        return scale(mix((190, 128, 74), (118, 70, 36), ring * 0.5 + n * 0.3), f)
    return image(paint)


def metal_panel():
    nz = octaves(141, SIZE, SIZE, 64, 3)

    def paint(x, y):
        lx, ly = x % 128, y % 128
        if lx < 2 or ly < 2:
            return (52, 56, 62)
        n = fractal(nz, x, y)
        c = scale((128, 138, 150), 0.85 + 0.25 * n)
        for rx in (10, 117):
            for ry in (10, 117):
                if (lx - rx) ** 2 + (ly - ry) ** 2 <= 9:
                    return scale(c, 1.3 if lx <= rx else 0.7)
        return c
    return image(paint)


def poster():
    """A framed landscape: sky, sun, two ranges of hills and a lake."""
    nz = octaves(151, SIZE, SIZE, 32, 3)

    def paint(x, y):
        if min(x, y, SIZE - 1 - x, SIZE - 1 - y) < 12:
            return (96, 62, 30) if min(x, y) < 12 else (64, 40, 18)
        n = fractal(nz, x, y)
        far = 120 + 18 * math.sin(x * 0.035) + 10 * math.sin(x * 0.11 + 1)
        near = 160 + 14 * math.sin(x * 0.05 + 2)
        if y < far:
            if (x - 180) ** 2 + (y - 60) ** 2 < 400:
                return (252, 226, 150)
            return mix((90, 140, 220), (236, 200, 170), y / far)
        if y < near:
            return scale((84, 110, 140), 0.9 + 0.2 * n)
        if y < 190:
            return scale((70, 120, 60), 0.8 + 0.4 * n)
        return mix((40, 70, 110), (120, 160, 200), n)
    return image(paint)


def stone_indices():
    """Flagstones in a palette of 256 warm greys; index 0 is never used (it can be the
    transparent value)."""
    palette = [(0, 0, 0)] + [mix((70, 64, 58), (214, 204, 186), i / 254) for i in range(255)]
    nz = octaves(161, SIZE, SIZE, 32, 4)
    rng = random.Random(162)
    tints = [[rng.uniform(-30, 30) for _ in range(4)] for _ in range(4)]
    idx = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if x % 64 >= 61 or y % 64 >= 61:
                row.append(20)
                continue
            v = 150 + tints[y // 64][x // 64] + 80 * (fractal(nz, x, y) - 0.5)
            row.append(max(1, min(255, int(v))))
        idx.append(row)
    return idx, palette


def plaster():
    nz = octaves(171, SIZE, SIZE, 64, 4)
    crack = octaves(172, SIZE, SIZE, 32, 2)

    def paint(x, y):
        n = fractal(nz, x, y)
        c = scale((214, 202, 178), 0.88 + 0.18 * n)
        return scale(c, 0.75) if abs(fractal(crack, x, y) - 0.5) < 0.008 else c
    return image(paint)


def write_textures(folder):
    def path(role):
        return os.path.join(folder, FILES[role])

    for role, paint in (("brick", brick), ("floor", floor_tiles), ("ceiling", ceiling_panels),
                        ("wood", wood_panel), ("metal", metal_panel), ("poster", poster)):
        write_hpc(path(role), paint())
    write_pcx8(path("stone"), *stone_indices())
    write_pcx24(path("plaster"), plaster())

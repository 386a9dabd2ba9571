"""Axis-aligned rectangles cut into quads, with the texture coordinates of the quads.

A surface is given by its top-left corner as seen from the side its normal points to, unit
vectors to the right and downwards along it, and its width and height. It is cut at the lines
given (so that nothing standing on it straddles a quad, which a painter's sort would draw
wrongly) and then into equal pieces no longer than the tile size. Corners are whole numbers, so
neighbouring quads share them exactly.
"""

import math

from gallery.hall import poly

from .textures import FALLBACK, SIZE

TEXELS_PER_UNIT = 1     # tiled coordinates: one texel a unit


def cuts(length, keys, tile):
    """Whole-number positions from 0 to `length`, through every key, no piece longer than
    `tile`."""
    fixed = sorted({0, length} | {k for k in keys if 0 < k < length})
    out = [fixed[0]]
    for a, b in zip(fixed, fixed[1:]):
        n = max(1, math.ceil((b - a) / tile))
        out += [a + round((b - a) * i / n) for i in range(1, n + 1)]
    return sorted(set(out))


def tiled(s0, s1, t0, t1):
    """Texture coordinates that carry on across the surface, each quad starting inside the
    texture: they wrap, and reach up to twice the texture size."""
    u0 = (s0 * TEXELS_PER_UNIT) % SIZE
    v0 = (t0 * TEXELS_PER_UNIT) % SIZE
    u1 = u0 + (s1 - s0) * TEXELS_PER_UNIT
    v1 = v0 + (t1 - t0) * TEXELS_PER_UNIT
    return u0, v0, u1, v1


def inside(s0, s1, t0, t1):
    """One copy of the texture on every quad, the far edges on the last texel: nothing wraps."""
    return 0, 0, SIZE - 1, SIZE - 1


class Surface:
    def __init__(self, top_left, right, down, width, height, texture):
        self.top_left, self.right, self.down = top_left, right, down
        self.width, self.height, self.texture = width, height, texture
        # down x right: towards the side the surface is seen from.
        self.normal = tuple(down[(i + 1) % 3] * right[(i + 2) % 3] -
                            down[(i + 2) % 3] * right[(i + 1) % 3] for i in range(3))

    def at(self, s, t):
        return tuple(self.top_left[i] + s * self.right[i] + t * self.down[i] for i in range(3))

    def quads(self, tile, s_keys=(), t_keys=(), coords=tiled, skip=None, picture=None):
        """The quads, in rows from the top. `skip(s, t)` drops the quad whose centre is there;
        `picture` = (s0, s1, t0, t1) spreads one copy of the texture over that region instead of
        `coords`."""
        out = []
        s_cuts = cuts(self.width, s_keys, tile)
        t_cuts = cuts(self.height, t_keys, tile)
        for t0, t1 in zip(t_cuts, t_cuts[1:]):
            for s0, s1 in zip(s_cuts, s_cuts[1:]):
                if skip and skip((s0 + s1) / 2, (t0 + t1) / 2):
                    continue
                if picture:
                    u0, v0, u1, v1 = spread(picture, s0, s1, t0, t1)
                else:
                    u0, v0, u1, v1 = coords(s0, s1, t0, t1)
                corners = [self.at(s0, t0), self.at(s0, t1), self.at(s1, t1), self.at(s1, t0)]
                uv = [(u0, v0), (u0, v1), (u1, v1), (u1, v0)]
                out.append(poly(corners, self.normal, self.texture, uv,
                                colour=FALLBACK[self.texture]))
        return out


def spread(region, s0, s1, t0, t1):
    ps0, ps1, pt0, pt1 = region
    last = SIZE - 1
    return (round((s0 - ps0) / (ps1 - ps0) * last), round((t0 - pt0) / (pt1 - pt0) * last),
            round((s1 - ps0) / (ps1 - ps0) * last), round((t1 - pt0) / (pt1 - pt0) * last))


# Unit vectors.
EAST, WEST, NORTH, SOUTH, UP, DOWN = (1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), \
    (0, 0, -1)


def facing_south(x0, x1, y, z0, z1, texture):
    """A vertical rectangle at y from x0 to x1, seen from -y (its normal)."""
    return Surface((x0, y, z1), EAST, DOWN, x1 - x0, z1 - z0, texture)


def facing_north(x0, x1, y, z0, z1, texture):
    return Surface((x1, y, z1), WEST, DOWN, x1 - x0, z1 - z0, texture)


def facing_east(x, y0, y1, z0, z1, texture):
    return Surface((x, y0, z1), NORTH, DOWN, y1 - y0, z1 - z0, texture)


def facing_west(x, y0, y1, z0, z1, texture):
    return Surface((x, y1, z1), SOUTH, DOWN, y1 - y0, z1 - z0, texture)


def floor(x0, x1, y0, y1, z, texture):
    """Seen from above; s runs along +x, t along -y from the far edge."""
    return Surface((x0, y1, z), EAST, SOUTH, x1 - x0, y1 - y0, texture)


def ceiling(x0, x1, y0, y1, z, texture):
    """Seen from below; s runs along +x, t along +y from the near edge."""
    return Surface((x0, y0, z), EAST, NORTH, x1 - x0, y1 - y0, texture)

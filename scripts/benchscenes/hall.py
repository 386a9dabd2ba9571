"""The exhibition hall: about 10,000 walls in one place. Rows of open booths stand down a wide
hall on both sides of a central aisle, with pillars between them, under a tiled ceiling.

Every surface is cut on one grid of y lines (the booths' fronts and backs among them): a floor
quad inside a booth then never has a nearer depth than the piece of booth wall that hides it.
"""

from .room import box
from .surfaces import ceiling, cuts, facing_east, facing_north, facing_south, facing_west, floor
from .surfaces import tiled

X0, X1 = -800, 800
Y0, Y1 = -50, 3000
FLOOR, CEIL = -100, 250
FIELD_OF_VIEW = 60.0

BOOTH_ROWS = [250 + 400 * k for k in range(7)]
BOOTH_DEPTH, BOOTH_TOP = 160, 60
BOOTHS_X = [(-760, -460), (-400, -100), (100, 400), (460, 760)]
PILLAR = 30
PILLARS_X = [(-445, -415), (415, 445)]      # in the gaps between booths, behind each row
PILLAR_OFFSET = 260


def key_lines():
    ys = set()
    for r in BOOTH_ROWS:
        ys |= {r, r + BOOTH_DEPTH, r + PILLAR_OFFSET, r + PILLAR_OFFSET + PILLAR}
    return ys


def grid(tile):
    """The y positions every surface is cut at."""
    return cuts(Y1 - Y0, [y - Y0 for y in key_lines()], tile)





def build_hall(tile):
    ys = [Y0 + c for c in grid(tile)]
    quads = []
    quads += floor(X0, X1, Y0, Y1, FLOOR, "floor").quads(tile, (), [Y1 - y for y in ys], tiled)
    quads += ceiling(X0, X1, Y0, Y1, CEIL, "ceiling").quads(tile, (), [y - Y0 for y in ys],
                                                            tiled)
    quads += facing_east(X0, Y0, Y1, FLOOR, CEIL, "brick").quads(
        tile, [y - Y0 for y in ys], (), tiled)
    quads += facing_west(X1, Y0, Y1, FLOOR, CEIL, "brick").quads(
        tile, [Y1 - y for y in ys], (), tiled)
    quads += facing_south(X0, X1, Y1, FLOOR, CEIL, "metal").quads(tile, (), (), tiled)
    quads += facing_north(X0, X1, Y0, FLOOR, CEIL, "plaster").quads(tile, (), (), tiled)
    for r in BOOTH_ROWS:
        for x0, x1 in BOOTHS_X:
            quads += booth(tile, ys, x0, x1, r)
        for x0, x1 in PILLARS_X:
            y0 = r + PILLAR_OFFSET
            for face in box(x0, x1, y0, y0 + PILLAR, FLOOR, CEIL, "stone"):
                quads += face.quads(tile, (), (), tiled)
    return quads


def booth(tile, ys, x0, x1, y0):
    """Open towards -y: a back wall and two side walls, each a board seen from both sides."""
    y1 = y0 + BOOTH_DEPTH
    quads = []
    for face in (facing_south(x0, x1, y1, FLOOR, BOOTH_TOP, "wood"),
                 facing_north(x0, x1, y1, FLOOR, BOOTH_TOP, "wood")):
        quads += face.quads(tile, (), (), tiled)
    for x in (x0, x1):
        quads += facing_west(x, y0, y1, FLOOR, BOOTH_TOP, "plaster").quads(
            tile, [y1 - y for y in ys if y0 < y < y1], (), tiled)
        quads += facing_east(x, y0, y1, FLOOR, BOOTH_TOP, "plaster").quads(
            tile, [y - y0 for y in ys if y0 < y < y1], (), tiled)
    return quads


def tile_for(target):
    best = None
    lo, hi = 8.0, 256.0
    for _ in range(24):
        mid = (lo + hi) / 2
        n = len(build_hall(mid))
        if best is None or abs(n - target) < abs(best[1] - target):
            best = (mid, n)
        if n > target:
            lo = mid
        else:
            hi = mid
    return best[0]

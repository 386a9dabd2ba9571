"""The tiled room: a hall seen from inside, with pillars, partitions and hung pictures standing
in front of its walls. One tile size cuts every surface, so the quad count follows from it and
the texel density stays the same at every count.

World units are about 2 cm; the viewer starts at the origin, 100 above the floor, looking along
+y down the hall.
"""

from .surfaces import (TEXELS_PER_UNIT, ceiling, facing_east, facing_north, facing_south,
                       facing_west, floor, inside, tiled)
from .textures import SIZE

X0, X1 = -400, 400          # side walls
Y0, Y1 = -50, 1500          # back wall (behind the start) and far wall
FLOOR, CEIL = -100, 150
FIELD_OF_VIEW = 60.0

# Things stand in rows across the hall, each row DEPTH deep from its front line: pillars up to
# the ceiling, and partitions (boards on feet, seen from both sides). Floor, ceiling and side
# walls are cut at every row's front and back line, so that no quad reaches under a row: the
# painter's sort would draw such a quad over what stands on it.
DEPTH = 40
ROWS = [300, 550, 800, 1050, 1300]
# A central aisle stays open down to the far wall.
PILLARS = [(-170, -130, 0), (130, 170, 0), (-300, -260, 2), (260, 300, 2), (-140, -100, 2),
           (100, 140, 2), (-240, -200, 4), (200, 240, 4)]                 # (x0, x1, row)
PARTITIONS = [(-120, -40, 0, 90), (40, 120, 0, 90), (-390, -40, 1, 150), (40, 390, 1, 150),
              (-390, -40, 3, 150), (40, 390, 3, 150), (-150, 150, 4, -20)]  # (x0, x1, row, top)
# Pictures hung HANG units in front of the side walls, (y0, y1, z0, z1), and of the far wall,
# (x0, x1, z0, z1).
SIDE_PICTURES = [(400, 600, -20, 80), (800, 1000, -20, 80), (1200, 1400, -20, 80)]
FAR_PICTURES = [(-300, -100, -30, 90), (100, 300, -30, 90)]
# And on the fronts of partitions: (x0, x1, row, z0, z1).
PARTITION_PICTURES = [(-330, -150, 1, -10, 90), (150, 330, 1, -10, 90), (-300, -120, 3, 0, 100),
                      (120, 300, 3, 0, 100)]
HANG = 2


def row_lines():
    return {y for r in ROWS for y in (r, r + DEPTH)}


def side_cuts():
    """The side walls' cuts along y and down from the ceiling, shared by the pictures on them so
    that every piece of a picture has the depth of the piece of wall it hides."""
    ys = row_lines() | {y for p in SIDE_PICTURES for y in p[:2]}
    zs = {CEIL - z for p in SIDE_PICTURES for z in p[2:]}
    return ys, zs


def shell(tile, coords):
    ys = row_lines()
    side_ys, side_zs = side_cuts()
    far_xs = {x - X0 for p in FAR_PICTURES for x in p[:2]}
    far_zs = {CEIL - z for p in FAR_PICTURES for z in p[2:]}
    return (floor(X0, X1, Y0, Y1, FLOOR, "floor").quads(tile, (), [Y1 - y for y in ys], coords)
            + ceiling(X0, X1, Y0, Y1, CEIL, "ceiling").quads(tile, (), [y - Y0 for y in ys],
                                                             coords)
            + facing_east(X0, Y0, Y1, FLOOR, CEIL, "brick").quads(
                tile, [y - Y0 for y in side_ys], side_zs, coords)
            + facing_west(X1, Y0, Y1, FLOOR, CEIL, "brick").quads(
                tile, [Y1 - y for y in side_ys], side_zs, coords)
            + facing_south(X0, X1, Y1, FLOOR, CEIL, "metal").quads(tile, far_xs, far_zs, coords)
            + facing_north(X0, X1, Y0, FLOOR, CEIL, "plaster").quads(tile, (), (), coords))


def box(x0, x1, y0, y1, z0, z1, texture):
    return (facing_south(x0, x1, y0, z0, z1, texture), facing_east(x1, y0, y1, z0, z1, texture),
            facing_west(x0, y0, y1, z0, z1, texture), facing_north(x0, x1, y1, z0, z1, texture))


def standing(tile, coords):
    quads = []
    for x0, x1, row in PILLARS:
        for face in box(x0, x1, ROWS[row], ROWS[row] + DEPTH, FLOOR, CEIL, "stone"):
            quads += face.quads(tile, (), (), coords)
    for x0, x1, row, top in PARTITIONS:
        for face in box(x0, x1, ROWS[row], ROWS[row] + DEPTH, FLOOR, top, "wood"):
            quads += face.quads(tile, (), (), coords)
    return quads


def pictures(tile):
    """Each picture shows the poster once, whatever the coordinates of the walls."""
    side_ys, side_zs = side_cuts()
    quads = []
    for y0, y1, z0, z1 in SIDE_PICTURES:
        region = (y0 - Y0, y1 - Y0, CEIL - z1, CEIL - z0)
        quads += facing_east(X0 + HANG, Y0, Y1, FLOOR, CEIL, "poster").quads(
            tile, [y - Y0 for y in side_ys], side_zs, picture=region, skip=outside(region))
        region = (Y1 - y1, Y1 - y0, CEIL - z1, CEIL - z0)
        quads += facing_west(X1 - HANG, Y0, Y1, FLOOR, CEIL, "poster").quads(
            tile, [Y1 - y for y in side_ys], side_zs, picture=region, skip=outside(region))
    flat = [(x0, x1, Y1, z0, z1) for x0, x1, z0, z1 in FAR_PICTURES]
    flat += [(x0, x1, ROWS[row], z0, z1) for x0, x1, row, z0, z1 in PARTITION_PICTURES]
    for x0, x1, y, z0, z1 in flat:
        quads += facing_south(x0, x1, y - HANG, z0, z1, "poster").quads(
            tile, (), (), picture=(0, x1 - x0, 0, z1 - z0))
    return quads


def outside(region):
    s0, s1, t0, t1 = region
    return lambda s, t: not (s0 < s < s1 and t0 < t < t1)


def build_room(tile, inside_textures=False):
    """Walls first, then what stands in front of them: where two quads have the same depth, the
    viewer's sort keeps file order, so the later one is drawn on top."""
    coords = inside if inside_textures else tiled
    return shell(tile, coords) + standing(tile, coords) + pictures(tile)


def tile_for(target):
    """The tile size whose room comes closest to `target` quads."""
    best = None
    # Quads no longer than the texture keep the coordinates within twice its size.
    lo, hi = 8.0, float(SIZE // TEXELS_PER_UNIT)
    for _ in range(24):
        mid = (lo + hi) / 2
        n = len(build_room(mid))
        if best is None or abs(n - target) < abs(best[1] - target):
            best = (mid, n)
        if n > target:
            lo = mid
        else:
            hi = mid
    return best[0]

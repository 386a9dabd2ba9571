"""The corridor: 1,000 places 200 units apart along +y, for walking through at 10 units a
frame, so that the viewer enters a new place every 20 frames.

Only the place holding the viewer is drawn, so each place carries the corridor from the
segment behind it to SHOWN_AHEAD segments ahead, closed by a door at the end of what it shows
(or the corridor's real end). Segments come in four styles in turn; a place's model depends
only on its style and on how many segments lie around it, so a dozen model files serve the
thousand places.
"""

from .room import box
from .surfaces import ceiling, facing_east, facing_north, facing_south, facing_west, floor, tiled

PLACES = 1000
SPACING = 200
RANGE = 150.0               # wider than half the spacing: neighbouring ranges overlap
WALK_STEP = 10.0            # the up arrow moves this far
SHOWN_AHEAD = 8
HALF_WIDTH, FLOOR, CEIL = 100, -80, 120
FIELD_OF_VIEW = 60.0
PILASTER = 20               # the arch at the start of every segment
LINTEL = 90
# (walls, floor) of each style.
STYLES = [("brick", "floor"), ("wood", "stone"), ("plaster", "floor"), ("metal", "stone")]


def segment(j, style):
    """Segment j, in coordinates of a place whose segment 0 is centred on the origin."""
    y0 = j * SPACING - SPACING // 2
    y1 = y0 + SPACING
    walls, ground = STYLES[style % len(STYLES)]
    x0, x1 = -HALF_WIDTH, HALF_WIDTH
    # Cut at the arch and half-way, so that no quad reaches past the arch's depth.
    keys = [PILASTER, SPACING // 2]
    tile = SPACING
    quads = floor(x0, x1, y0, y1, FLOOR, ground).quads(tile, (), [SPACING - k for k in keys],
                                                        tiled)
    quads += ceiling(x0, x1, y0, y1, CEIL, "ceiling").quads(tile, (), keys, tiled)
    quads += facing_east(x0, y0, y1, FLOOR, CEIL, walls).quads(tile, keys, (), tiled)
    quads += facing_west(x1, y0, y1, FLOOR, CEIL, walls).quads(tile, [SPACING - k for k in keys],
                                                               (), tiled)
    for face in box(x0, x0 + PILASTER, y0, y0 + PILASTER, FLOOR, CEIL, "stone")[:2] + \
            box(x1 - PILASTER, x1, y0, y0 + PILASTER, FLOOR, CEIL, "stone")[::2]:
        quads += face.quads(tile, (), (), tiled)
    for face in (facing_south(x0 + PILASTER, x1 - PILASTER, y0, LINTEL, CEIL, "stone"),
                 facing_north(x0 + PILASTER, x1 - PILASTER, y0 + PILASTER, LINTEL, CEIL, "stone"),
                 ceiling(x0 + PILASTER, x1 - PILASTER, y0, y0 + PILASTER, LINTEL, "stone")):
        quads += face.quads(tile, (), (), tiled)
    if style % 2 == 0:
        # A picture on each wall, over the back half of the segment.
        for face in (facing_east(x0 + 2, y0 + SPACING // 2, y1, -30, 70, "poster"),
                     facing_west(x1 - 2, y0 + SPACING // 2, y1, -30, 70, "poster")):
            quads += face.quads(tile, (), (), picture=(0, SPACING // 2, 0, 100))
    return quads


def end_wall(j, texture):
    """Closes the corridor after segment j (seen from the place's side)."""
    y = j * SPACING + SPACING // 2
    return facing_south(-HALF_WIDTH, HALF_WIDTH, y, FLOOR, CEIL, texture).quads(SPACING)


def place_model(k):
    """(file name, quads) of place k. Segments behind come first: nearer quads of equal depth
    are then drawn later."""
    first = -1 if k > 0 else 0
    last = min(SHOWN_AHEAD, PLACES - 1 - k)
    quads = []
    if k == 0:
        quads += facing_north(-HALF_WIDTH, HALF_WIDTH, -SPACING // 2, FLOOR, CEIL,
                              "plaster").quads(SPACING)
    for j in range(first, last + 1):
        quads += segment(j, k + j)
    quads += end_wall(last, "metal" if last == SHOWN_AHEAD else "plaster")
    name = "corridor-s%d-b%d-a%d.mdl" % (k % len(STYLES), -first, last)
    return name, quads


def places():
    """[(file name, position)] of all places, and {file name: quads} of their models."""
    out, models = [], {}
    for k in range(PLACES):
        name, quads = place_model(k)
        models.setdefault(name, quads)
        out.append((name, (0, k * SPACING, 0)))
    return out, models

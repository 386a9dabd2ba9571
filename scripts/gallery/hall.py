"""The hall's polygons, in world coordinates.

A polygon is a dict: mode (0 colour, 1 both sides, 2 front only), texture (file or None), obj
(name, a, b, c, d or None), flags (transparent, flash), colours, and four corners of (position,
normal, (u, v) or None), ordered top left, bottom left, bottom right, top right as seen from the
side the normal points to.
"""

import math

from .canvas import scale
from .layout import (ALCOVE, ALCOVE_DEPTH, CEIL, FLOOR, PIC_AREA, PIC_H, PIC_W, SECTION_A,
                     SECTION_B, SECTION_C, SLOT, X0, X1, Y0, Y1)

TEXTURE_FILES = {
    "brick": "brick.pcx", "stone": "stone.pcx", "parquet": "parquet.hpc", "walltile": "walltile.hpc",
    "neon": "neon.hpc", "woodpanel": "woodpanel.tpc", "floortile": "floortile.bpc", "gate": "gate.bpc",
    "sign": "sign.jpg", "sunset": "sunset.jpg", "composition": "composition.jpg", "globe": "globe.jpg",
    "mural": "mural.jpg", "sky": "sky.jpg",
}
# Colours shown where a texture is missing (and by the flash polygon every other frame).
FALLBACK = {
    "brick": (160, 76, 56), "stone": (188, 178, 160), "parquet": (170, 116, 66),
    "walltile": (225, 228, 222), "neon": (30, 22, 44), "woodpanel": (130, 80, 42),
    "floortile": (190, 120, 84), "gate": (60, 62, 70), "sign": (26, 36, 72),
    "sunset": (140, 90, 80), "composition": (200, 190, 170), "globe": (90, 30, 40),
    "mural": (110, 160, 110), "sky": (150, 190, 235),
}


def poly(corners, normal, texture=None, uv=None, colour=None, back=None, mode=None,
         obj=None, transparent=False, flash=False):
    front = colour or FALLBACK.get(texture, (128, 128, 128))
    return {
        "mode": mode if mode is not None else (1 if texture else 0),
        "texture": texture, "obj": obj, "transparent": transparent, "flash": flash,
        "front": front, "back": back or front,
        "corners": [(c, normal, (uv[i] if uv else None)) for i, c in enumerate(corners)],
    }


def exact(v):
    v = round(v, 4)
    return int(v) if float(v).is_integer() else v


class Wall:
    """A vertical wall from its left end to its right end as seen from inside."""

    def __init__(self, start, end, normal):
        self.start, self.end, self.normal = start, end, normal
        self.length = math.hypot(end[0] - start[0], end[1] - start[1])

    def at(self, s, z):
        # Rounded, so that corners shared by neighbouring panels are written identically.
        t = s / self.length
        return (exact(self.start[0] + (self.end[0] - self.start[0]) * t),
                exact(self.start[1] + (self.end[1] - self.start[1]) * t), z)

    def panel(self, s0, s1, zb, zt, texture=None, uv=None, **kw):
        corners = [self.at(s0, zt), self.at(s0, zb), self.at(s1, zb), self.at(s1, zt)]
        uvs = None
        if texture:
            uvs = [uv(s0, zt, s0, s1, zb, zt), uv(s0, zb, s0, s1, zb, zt),
                   uv(s1, zb, s0, s1, zb, zt), uv(s1, zt, s0, s1, zb, zt)]
        return poly(corners, self.normal, texture, uvs, **kw)


def uv_tiled(per_unit_u, per_unit_v, top=CEIL):
    return lambda s, z, s0, s1, zb, zt: (round(s * per_unit_u), round((top - z) * per_unit_v))


def uv_once(tw, th):
    # One copy of the texture over the panel; the far edges address the last texel, so the
    # renderer never has to wrap.
    return lambda s, z, s0, s1, zb, zt: (round((s - s0) / (s1 - s0) * (tw - 1)),
                                         round((zt - z) / (zt - zb) * (th - 1)))


def uv_span(tw, th, s_first, s_last):
    # One copy spread over several panels from s_first to s_last.
    return lambda s, z, s0, s1, zb, zt: (round((s - s_first) / (s_last - s_first) * (tw - 1)),
                                         round((zt - z) / (zt - zb) * (th - 1)))


def picture_obj(name):
    left, top, right, bottom = PIC_AREA
    # Model units of the panel per texel: 100 across, 160 down.
    ku, kv = SLOT / (PIC_W - 1), (CEIL - FLOOR) / (PIC_H - 1)
    return (name, round(left * ku), round(top * kv), round((right - left) * ku), round((bottom - top) * kv))


def section_of(y):
    if y < SECTION_A[1]:
        return "A"
    if y < SECTION_B[1]:
        return "B"
    return "C"


def wall_material(section):
    return {"A": ("brick", uv_tiled(2, 2)), "B": ("woodpanel", uv_once(64, 128)),
            "C": ("walltile", uv_tiled(1, 1))}[section]


def build_hall():
    polys = []
    left = Wall((X0, Y0), (X0, Y1), (1, 0, 0))
    right = Wall((X1, Y1), (X1, Y0), (-1, 0, 0))
    far = Wall((X0, Y1), (X1, Y1), (0, -1, 0))
    back = Wall((X1, Y0), (X0, Y0), (0, 1, 0))

    # Left wall: the entrance sign, two paintings in the gallery.
    for k in range(int(left.length // SLOT)):
        s0, s1 = k * SLOT, (k + 1) * SLOT
        y = Y0 + s0
        special = {400: ("sign", None), 600: ("sunset", picture_obj("Sunset")),
                   700: ("composition", picture_obj("Composition"))}.get(y)
        if special:
            tex, obj = special
            polys.append(left.panel(s0, s1, FLOOR, CEIL, tex, uv_once(PIC_W, PIC_H), obj=obj))
        else:
            tex, uv = wall_material(section_of(y))
            polys.append(left.panel(s0, s1, FLOOR, CEIL, tex, uv))

    # Right wall: the alcove's gate takes one slot of the gallery.
    for k in range(int(right.length // SLOT)):
        s0, s1 = k * SLOT, (k + 1) * SLOT
        y_high = Y1 - s0
        y_low = y_high - SLOT
        if (y_low, y_high) == ALCOVE:
            polys.append(right.panel(s0, s1, FLOOR, CEIL, "gate", uv_once(64, 128), transparent=True))
        else:
            tex, uv = wall_material(section_of(y_low))
            polys.append(right.panel(s0, s1, FLOOR, CEIL, tex, uv))

    # Far wall: the mural below, a band of tiles with the neon sign above it.
    band = 40
    for k in range(int(far.length // SLOT)):
        s0, s1 = k * SLOT, (k + 1) * SLOT
        polys.append(far.panel(s0, s1, FLOOR, band, "mural", uv_span(256, 128, 0, far.length)))
        if k in (1, 2):
            polys.append(far.panel(s0, s1, band, CEIL, "neon", uv_span(128, 32, SLOT, 3 * SLOT),
                                   mode=2, flash=True, colour=FALLBACK["neon"]))
        else:
            polys.append(far.panel(s0, s1, band, CEIL, "walltile", uv_tiled(1, 1)))

    # Back wall, behind the start: plain coloured panels.
    for k in range(int(back.length // SLOT)):
        s0, s1 = k * SLOT, (k + 1) * SLOT
        colour = (38, 104, 116) if k % 2 == 0 else (44, 116, 126)
        polys.append(back.panel(s0, s1, FLOOR, CEIL, colour=colour))

    # Floor and ceiling tiles.
    for y in range(Y0, Y1, SLOT):
        for x in range(X0, X1, SLOT):
            sec = section_of(y)
            quad = [(x, y + SLOT), (x, y), (x + SLOT, y), (x + SLOT, y + SLOT)]
            floor = [(qx, qy, FLOOR) for qx, qy in quad]
            tex = {"A": "stone", "B": "parquet", "C": "floortile"}[sec]
            uvs = [(qx - X0, Y1 - qy) for qx, qy, _ in floor]
            polys.append(poly(floor, (0, 0, 1), tex, uvs))
            ceil = [(qx, qy, CEIL) for qx, qy in reversed(quad)]
            if sec == "C":
                k = 255.0 / (X1 - X0)
                uvs = [(round((qx - X0) * k), round((qy - SECTION_C[0]) * 255.0 / (Y1 - SECTION_C[0])))
                       for qx, qy, _ in ceil]
                polys.append(poly(ceil, (0, 0, -1), "sky", uvs))
            else:
                odd = ((x - X0) // SLOT + (y - Y0) // SLOT) % 2
                colour = (236, 228, 208) if odd else (216, 206, 184)
                polys.append(poly(ceil, (0, 0, -1), colour=colour))

    # The alcove behind the gate: a box as deep as it is wide, open towards the hall.
    ax0, ax1 = X1, X1 + ALCOVE_DEPTH
    ay0, ay1 = ALCOVE
    alcove_back = Wall((ax1, ay1), (ax1, ay0), (-1, 0, 0))
    polys.append(alcove_back.panel(0, SLOT, FLOOR, CEIL, "globe", uv_once(PIC_W, PIC_H),
                                   obj=picture_obj("Globe")))
    near_side = Wall((ax1, ay0), (ax0, ay0), (0, 1, 0))      # the y = 400 side, facing +y
    far_side = Wall((ax0, ay1), (ax1, ay1), (0, -1, 0))      # the y = 500 side, facing -y
    velvet = (112, 24, 34)
    polys.append(near_side.panel(0, ALCOVE_DEPTH, FLOOR, CEIL, colour=velvet))
    polys.append(far_side.panel(0, ALCOVE_DEPTH, FLOOR, CEIL, colour=scale(velvet, 0.85)))
    quad = [(ax0, ay1), (ax0, ay0), (ax1, ay0), (ax1, ay1)]
    polys.append(poly([(qx, qy, FLOOR) for qx, qy in quad], (0, 0, 1), colour=(70, 44, 34)))
    polys.append(poly([(qx, qy, CEIL) for qx, qy in reversed(quad)], (0, 0, -1), colour=(84, 20, 28)))
    return polys

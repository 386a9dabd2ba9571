"""A rough preview by ray casting (perspective-correct, nearest texel): it shows what the views
hold, not what the viewer's affine renderer will draw pixel for pixel."""

import math
import os
import shutil
import tempfile

from .layout import KEY_STEP, KEY_TURN, START
from .model_file import parse_model
from .packing import from565, to565
from .png import write_png
from .textures import load_texture
from .views import VIEWS


def render_previews(scene_folder, folder, places, fov, problem):
    """One picture per named view into `folder`."""
    work = tempfile.mkdtemp(prefix="make-gallery-pv-")
    try:
        texcache = {}
        for tag, ups, turns, _ in VIEWS:
            eye, yaw = (START[0], START[1] + ups * KEY_STEP, START[2]), turns * KEY_TURN
            holder = next(q for q in places if sum((eye[k] - q[1][k]) ** 2 for k in range(3)) <= q[2] ** 2)
            polys = parse_model(os.path.join(scene_folder, holder[0]), problem)
            off = holder[1]
            prepared = []
            for q in polys:
                cs = [tuple(c[0][k] + off[k] for k in range(3)) for c in q["corners"]]
                tex = None
                if q["texture"]:
                    if q["texture"] not in texcache:
                        texcache[q["texture"]] = load_texture(scene_folder, q["texture"], problem, work)
                    tex = texcache[q["texture"]]
                prepared.append((q, cs, tex))
            w, h = 240, 180
            rows = ray_cast(prepared, eye, yaw, fov, w, h)
            write_png(os.path.join(folder, "view_%s.png" % tag), w, h, rows)
    finally:
        shutil.rmtree(work)


def ray_cast(prepared, eye, yaw, fov, w, h):
    """Every polygon of the scene is an axis-aligned rectangle, which keeps this short."""
    a = math.radians(yaw)
    fwd = (-math.sin(a), math.cos(a), 0.0)
    right = (math.cos(a), math.sin(a), 0.0)
    half = math.tan(math.radians(fov) / 2)
    rects = []
    for q, cs, tex in prepared:
        nrm = q["corners"][0][1]
        axis = max(range(3), key=lambda k: abs(nrm[k]))
        c0, c1, c3 = cs[0], cs[1], cs[3]
        ea = [c3[k] - c0[k] for k in range(3)]
        eb = [c1[k] - c0[k] for k in range(3)]
        la, lb = sum(v * v for v in ea), sum(v * v for v in eb)
        uvs = [c[2] for c in q["corners"]] if tex else None
        rects.append((axis, c0[axis], nrm, c0, ea, eb, la, lb, uvs, tex, q))
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            sx = (2 * (px + 0.5) / w - 1) * half
            sy = (1 - 2 * (py + 0.5) / h) * half * h / w
            d = (fwd[0] + right[0] * sx, fwd[1] + right[1] * sx, sy)
            best, colour = None, (0, 0, 0)
            for axis, plane, nrm, c0, ea, eb, la, lb, uvs, tex, q in rects:
                dn = d[0] * nrm[0] + d[1] * nrm[1] + d[2] * nrm[2]
                if dn >= 0 or d[axis] == 0:
                    continue        # the back of a single-sided polygon
                t = (plane - eye[axis]) / d[axis]
                if t <= 0 or (best is not None and t >= best):
                    continue
                p = [eye[k] + d[k] * t - c0[k] for k in range(3)]
                fa = (p[0] * ea[0] + p[1] * ea[1] + p[2] * ea[2]) / la
                fb = (p[0] * eb[0] + p[1] * eb[1] + p[2] * eb[2]) / lb
                if not (0 <= fa <= 1 and 0 <= fb <= 1):
                    continue
                if tex:
                    tw, th, texels = tex
                    u = (uvs[0][0] * (1 - fa) * (1 - fb) + uvs[3][0] * fa * (1 - fb)
                         + uvs[1][0] * (1 - fa) * fb + uvs[2][0] * fa * fb)
                    v = (uvs[0][1] * (1 - fa) * (1 - fb) + uvs[3][1] * fa * (1 - fb)
                         + uvs[1][1] * (1 - fa) * fb + uvs[2][1] * fa * fb)
                    val = texels[int(math.floor(v)) % th][int(math.floor(u)) % tw]
                    if val == 0 and q["transparent"]:
                        continue
                    best, colour = t, from565(val)
                else:
                    best, colour = t, from565(to565(tuple(q["front"])))
            row.append(colour)
        rows.append(row)
    return rows

"""Re-reads a written scene the way the viewer will, and tests what it must hold: the tables
that the scene file sizes, polygons facing the hall, every texture kind, a transparent texture
whose opaque texels stay opaque, and ranges that hold the viewer along the whole walk."""

import math
import os
import shutil
import tempfile

from .files import read_bytes, read_text
from .layout import ALCOVE, ALCOVE_DEPTH, KEY_STEP, START, X0, X1, Y0, Y1
from .model_file import parse_model, unique_counts
from .packing import from565, to565
from .png import write_png
from .preview import render_previews
from .scene_file import NAME as SCENE_FILE
from .scene_file import read_scene
from .stroke_file import read_strokes
from .textures import load_texture
from .views import VIEWS


class Problems:
    def __init__(self):
        self.items = []

    def __call__(self, cond, text):
        if not cond:
            self.items.append(text)
        return cond


def check(folder, preview_dir=None):
    """Checks the scene in `folder` and prints what it found; answers the problems (none when
    the scene is sound). With `preview_dir`, also writes PNG previews of every texture and of
    the named views there (that needs ImageMagick for the JPEGs)."""
    problem = Problems()
    scene = check_scene_file(folder, problem)
    textures_used = check_models(folder, scene.places, problem)
    check_textures(folder, textures_used, preview_dir, problem)
    check_strokes(folder, scene.strokes, problem)
    check_ranges(scene.places, scene.strokes, problem)
    for tag, ups, turns, what in VIEWS:
        moves = (["up x%d" % ups] if ups else []) + (["left x%d" % turns] if turns > 0 else
                                                     ["right x%d" % -turns] if turns < 0 else [])
        print("view %s: %s; %s" % (tag, ", ".join(moves) or "no keys", what))

    total = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))
    problem(total < 1 << 20, "scene is %d bytes" % total)
    print("scene: %d files, %d bytes" % (len(os.listdir(folder)), total))
    if preview_dir:
        render_previews(folder, preview_dir, scene.places, scene.fov, problem)
    for text in problem.items:
        print("PROBLEM:", text)
    print("check: %s" % ("ok" if not problem.items else "%d problems" % len(problem.items)))
    return problem.items


def check_scene_file(folder, problem):
    text = read_text(os.path.join(folder, SCENE_FILE))
    for line in text.splitlines():
        problem(len(line) < 79, "%s: line longer than 78 characters: %s" % (SCENE_FILE, line))
    scene = read_scene(text, problem)
    problem(scene.objects_total is not None
            and scene.objects_total >= len(scene.places) + len(scene.strokes),
            "%s: objectstotal too small" % SCENE_FILE)
    problem(len(scene.places) >= 3, "fewer than three places")
    problem(len(scene.strokes) == 1, "expected one stroke place")
    return scene


def check_models(folder, places, problem):
    """Counts against the tables that "objectwallstotal" sizes, and every polygon's shape;
    answers the names of the textures the models use."""
    kinds_used = set()
    textures_used = set()
    flags_seen = {"transparent": False, "flash": False, "object": False, "colour": False}
    for name, pos, _, w in places:
        path = os.path.join(folder, name)
        for line in read_text(path).splitlines():
            if line.startswith("//"):
                problem(len(line) < 119, "%s: comment too long" % name)
        polys = parse_model(path, problem)
        v, n, p = unique_counts(polys)
        problem(len(polys) <= w, "%s: %d polygons > %d" % (name, len(polys), w))
        problem(v <= 2 * w + 2, "%s: %d vertices > %d" % (name, v, 2 * w + 2))
        problem(n <= w + 1, "%s: %d normals > %d" % (name, n, w + 1))
        problem(p <= 2 * w + 2, "%s: %d pairs > %d" % (name, p, 2 * w + 2))
        textured = [q for q in polys if q["texture"]]
        problem(len(textured) <= 2 * w, "%s: more textured polygons than store records" % name)
        print("%s: %d polygons (%d textured), %d vertices, %d normals, %d pairs; tables for W=%d"
              % (name, len(polys), len(textured), v, n, p, w))
        for q in polys:
            check_polygon(name, pos, q, problem)
            if q["texture"]:
                kinds_used.add(q["texture"].rsplit(".", 1)[-1].upper())
                textures_used.add(q["texture"])
            else:
                flags_seen["colour"] = True
            flags_seen["transparent"] |= bool(q["texture"]) and q["transparent"]
            flags_seen["flash"] |= bool(q["texture"]) and q["flash"] and q["mode"] == 2
            flags_seen["object"] |= bool(q["obj"] and q["obj"][3] and q["obj"][4])
    problem(kinds_used >= {"PCX", "BPC", "HPC", "TPC", "JPG"},
            "texture kinds missing: %s" % kinds_used)
    for k, seen in flags_seen.items():
        problem(seen, "no %s polygon" % k)
    return textures_used


def check_polygon(name, pos, q, problem):
    cs = [c[0] for c in q["corners"]]
    nrm = q["corners"][0][1]
    problem(all(c[1] == nrm for c in q["corners"]),
            "%s: corners of a polygon differ in normal" % name)
    # Planar, and the normal is the face's: corner order 0-1-2 turns about it.
    e1 = [cs[1][k] - cs[0][k] for k in range(3)]
    e2 = [cs[2][k] - cs[0][k] for k in range(3)]
    cr = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
          e1[0] * e2[1] - e1[1] * e2[0])
    ln = math.sqrt(sum(c * c for c in cr))
    problem(ln > 0 and all(abs(cr[k] / ln - nrm[k]) < 1e-6 for k in range(3)),
            "%s: normal does not match the corner order" % name)
    # Seen from the place's inside: the viewer stands inside the hall, so every hall polygon
    # must face the hall's middle line.
    world = [(c[0] + pos[0], c[1] + pos[1], c[2] + pos[2]) for c in cs]
    centre = [sum(c[k] for c in world) / 4 for k in range(3)]
    eye = (0.0, min(max(centre[1], Y0 + 1), Y1 - 1), 0.0)
    if centre[0] > X1:      # the alcove, seen from its own middle
        eye = (X1 + ALCOVE_DEPTH / 2, sum(ALCOVE) / 2, 0.0)
    facing = sum((eye[k] - centre[k]) * nrm[k] for k in range(3))
    problem(facing > 0, "%s: polygon at %s faces away from the hall" % (name, centre))
    if q["texture"]:
        for c in q["corners"]:
            problem(all(abs(u) < (1 << 24) for u in c[2]),
                    "%s: texture coordinate too large" % name)
    if q["obj"] and q["obj"][3] and q["obj"][4]:
        # The rectangle must lie on the wall, with corner 0 top left, 1 below, 2 right.
        on, a, b, c, d = q["obj"]
        c0, c1, c2 = cs[0], cs[1], cs[2]
        length = math.hypot(c2[0] - c0[0], c2[1] - c0[1])
        problem(length > 0 and c1[2] < c0[2],
                "%s: object rectangle %s has no usable corners" % (name, on))
        problem(0 <= a and a + c <= length and 0 <= b and b + d <= c0[2] - c1[2],
                "%s: object rectangle %s leaves its wall" % (name, on))


def check_textures(folder, textures_used, preview_dir, problem):
    """Headers and sizes; the transparent one must hold value 0 and nothing opaque that the
    16-bit conversion would turn into 0."""
    work = tempfile.mkdtemp(prefix="make-gallery-check-")
    planes = set()
    try:
        for name in sorted(textures_used):
            tex = load_texture(folder, name, problem, work if preview_dir else None)
            if tex is None:
                continue
            w, h, rows = tex
            if name.upper().endswith(".PCX"):
                planes.add(read_bytes(os.path.join(folder, name))[65])
            if rows is None:
                continue
            if name == "gate.bpc":
                check_transparent_texture(folder, name, w, h, rows, problem)
            if preview_dir:
                shown = [[(255, 0, 255) if (v == 0 and name == "gate.bpc") else from565(v)
                          for v in row] for row in rows]
                write_png(os.path.join(preview_dir, name.replace(".", "_") + ".png"), w, h, shown)
    finally:
        shutil.rmtree(work)
    problem(planes == {1, 3}, "PCX textures must include one plane with a palette and three planes")


def check_transparent_texture(folder, name, w, h, rows, problem):
    zeros = sum(1 for row in rows for v in row if v == 0)
    data = read_bytes(os.path.join(folder, name))
    pal = data[4 + w * h:]
    idx = data[4:4 + w * h]
    pal_565 = [to565(tuple(pal[i * 3:i * 3 + 3])) for i in range(256)]
    problem(pal_565[0] == 0, "%s: index 0 is not black" % name)
    problem(all(pal_565[i] != 0 for i in set(idx) if i != 0), "%s: opaque texel turns 0" % name)
    problem(0 < zeros < w * h, "%s: no transparent or no opaque texels" % name)


def check_strokes(folder, strokes, problem):
    for name, _, _, (s, v, nn) in strokes:
        count, points = read_strokes(folder, name, problem)
        problem(count <= s and points <= v and count <= nn,
                "%s: counts exceed the stroke line" % name)


def inside(p, place):
    c, r = place[1], place[2]
    return sum((p[k] - c[k]) ** 2 for k in range(3)) <= r * r


def check_ranges(places, strokes, problem):
    """Every step of the up arrow from the start to the far wall is in some place's range, the
    whole hall floor plan at eye height is covered, and the stroke place is reached only
    through the far wall."""
    problem(inside(START, places[0]) and not any(inside(START, q) for q in places[1:]),
            "the start must be in place 1 only")
    current, switches = 1, []
    step = 0
    while START[1] + step * KEY_STEP < Y1:
        p = (0.0, START[1] + step * KEY_STEP, 0.0)
        holders = [k + 1 for k, q in enumerate(places) if inside(p, q)]
        problem(holders, "walk leaves every range at %s" % (p,))
        if current not in holders and holders:
            current = holders[0]
            switches.append((step, current))
        problem(not inside(p, strokes[0]), "the walk enters the stroke place at %s" % (p,))
        step += 1
    for x in range(X0 + 1, X1, 10):
        for y in range(Y0 + 1, Y1, 10):
            problem(any(inside((x, y, 0.0), q) for q in places),
                    "hall point %s outside every range" % ((x, y),))
    print("walk: start in place 1; " + "; ".join("up x%d enters place %d" % s for s in switches))
    # Straight on through the far wall: the stroke place takes over once place 3 is left.
    while True:
        p = (0.0, START[1] + step * KEY_STEP, 0.0)
        holders = [k + 1 for k, q in enumerate(places) if inside(p, q)]
        if current not in holders:
            problem(inside(p, strokes[0]), "beyond the far wall the stroke place is not reached")
            print("walk: up x%d, through the far wall, enters the stroke place (record %d)"
                  % (step, len(places) + 1))
            break
        step += 1

"""The scene file, gallery.cfg: the places with their ranges and table sizes, and the reader the
checks use."""

from .layout import FIELD_OF_VIEW, PLACES, RANGE, STROKE_PLACE
from .text_format import fmt, tokens_of

NAME = "gallery.cfg"


def scene_text(walls, stroke_count):
    """`walls` sizes every place's tables; the stroke place holds `stroke_count` strokes."""
    cfg = [
        "// Gyrovue sample scene: a gallery hall in three places",
        "// Written by scripts/make-gallery; regenerate rather than edit",
        "// The viewer starts at 0 0 0 looking along +y down the hall",
        "fullscreenviewdeg %s" % fmt(FIELD_OF_VIEW),
        "userinitrotatebias 0",
        "shadingmethod 0",
        "objectstotal %d" % (len(PLACES) + 1),
        "objectvisiblerangeradius %s" % fmt(RANGE),
        "objectwallstotal %d" % walls,
    ]
    for name, pos in PLACES:
        cfg.append("object %s %s" % (name, " ".join(fmt(v) for v in pos)))
    cfg.append("// A stroke place behind the far wall, off the walk: it draws nothing")
    cfg.append("objectvisiblerangeradius %s" % fmt(STROKE_PLACE[2]))
    name, pos, _ = STROKE_PLACE
    cfg.append("stroke %s %s %d %d %d" % (name, " ".join(fmt(v) for v in pos), stroke_count,
                                          2 * stroke_count, stroke_count))
    return "\n".join(cfg) + "\n"


class Scene:
    """What the viewer takes from the scene file. Each place is (file, position, range, walls);
    each stroke place (file, position, range, (strokes, vertices, normals))."""

    def __init__(self):
        self.objects_total = None
        self.places = []
        self.strokes = []
        self.fov = 26.0


def read_scene(text, problem):
    # The viewer's defaults until the file sets them.
    walls, rng = 30, 300.0
    scene = Scene()
    toks = tokens_of(text)
    i = 0
    while i < len(toks):
        t = toks[i].lower()
        i += 1
        if t == "objectstotal":
            scene.objects_total = int(toks[i])
            i += 1
        elif t == "objectwallstotal":
            walls = int(toks[i])
            i += 1
        elif t == "objectvisiblerangeradius":
            rng = float(toks[i])
            i += 1
        elif t == "fullscreenviewdeg":
            scene.fov = float(toks[i])
            i += 1
        elif t in ("userinitrotatebias", "shadingmethod"):
            i += 1
        elif t == "object":
            scene.places.append((toks[i], tuple(float(v) for v in toks[i + 1:i + 4]), rng, walls))
            i += 4
        elif t == "stroke":
            scene.strokes.append((toks[i], tuple(float(v) for v in toks[i + 1:i + 4]), rng,
                                  tuple(int(v) for v in toks[i + 4:i + 7])))
            i += 7
        else:
            problem(False, "%s: unexpected token %s" % (NAME, t))
    return scene

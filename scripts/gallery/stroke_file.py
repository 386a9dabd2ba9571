"""The stroke file: a compass rose for the stroke place, and the counts the checks read back."""

import math
import os

from .files import read_text
from .text_format import fmt, tokens_of


def stroke_text():
    """A compass rose of twelve strokes: the stroke place draws nothing, the file is read."""
    lines = ["// Gyrovue gallery: a compass rose of strokes, written by scripts/make-gallery"]
    names = []
    for k in range(8):
        a = math.radians(k * 45)
        r = 60 if k % 2 == 0 else 35
        x, y = round(r * math.sin(a), 3), round(r * math.cos(a), 3)
        lines.append("stroke 0 0 0  %s %s 0  %s %s 0" % (fmt(x), fmt(y), fmt(round(math.sin(a), 4)),
                                                          fmt(round(math.cos(a), 4))))
        name = ["N", "NE", "E", "SE", "S", "SW", "W", "NW"][k]
        lines.append("name " + name)
        names.append(name)
    for z0, z1, name in ((0, 40, "Up"), (0, -40, "Down"), (-40, 40, "Axis"), (40, 50, "Tip")):
        lines.append("stroke 0 0 %d  0 0 %d  0 0 1" % (z0, z1))
        lines.append("name " + name)
        names.append(name)
    for a, b in (("NE", "N"), ("E", "N"), ("SE", "E"), ("S", "N"), ("Down", "Up"), ("Tip", "Axis")):
        lines.append("relative %s %s" % (a, b))
    return "\n".join(lines) + "\n", len(names)


def read_strokes(folder, name, problem):
    """(strokes, distinct end points) of the stroke file `name`."""
    toks = tokens_of(read_text(os.path.join(folder, name)))
    points, count = set(), 0
    i = 0
    while i < len(toks):
        t = toks[i].lower()
        if t == "stroke":
            vals = [float(x) for x in toks[i + 1:i + 10]]
            points.add(tuple(vals[0:3]))
            points.add(tuple(vals[3:6]))
            count += 1
            i += 10
        elif t == "name":
            i += 2
        elif t == "relative":
            i += 3
        else:
            problem(False, "%s: unknown token %s" % (name, t))
            i += 1
    return count, len(points)

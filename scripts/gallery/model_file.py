"""Model files: the hall written as one place's polygons, the counts that size its tables, and
the reader the checks use."""

from .files import read_text
from .hall import TEXTURE_FILES
from .text_format import fmt, tokens_of


def model_text(polys, origin, title, texture_files=TEXTURE_FILES,
               credit="Gyrovue gallery, written by scripts/make-gallery"):
    """`texture_files` names the file of every texture; the other scenes written with these
    files pass their own, and their own `credit` line."""
    ox, oy, oz = origin
    lines = [
        "// " + title,
        "// " + credit,
        "// Coordinates relative to the place's position",
        "noshading",
        "zeroopaque",
    ]
    current = None
    current_obj = None
    for p in polys:
        tex = p["texture"]
        if tex is None:
            if current is not None:
                lines.append("notexture")
                current, current_obj = None, None
        elif (tex, p["obj"]) != (current, current_obj):
            name = texture_files[tex]
            if p["obj"]:
                n, a, b, c, d = p["obj"]
                lines.append("texture %s object %s %d %d %d %d" % (name, n, a, b, c, d))
            else:
                lines.append("texture %s noobject" % name)
            current, current_obj = tex, p["obj"]
        if p["transparent"]:
            lines.append("zerotransparent")
        if p["flash"]:
            lines.append("flash")
        keyword = {0: "polygon", 1: "texturerectangle", 2: "singletexturerectangle"}[p["mode"]]
        lines.append("%s %d %d %d %d %d %d" % ((keyword,) + tuple(p["front"]) + tuple(p["back"])))
        for pos, nrm, uv in p["corners"]:
            fields = [pos[0] - ox, pos[1] - oy, pos[2] - oz] + list(nrm)
            if p["mode"] != 0:
                fields += list(uv)
            lines.append("  " + " ".join(fmt(v) for v in fields))
        if p["transparent"]:
            lines.append("zeroopaque")
    return "\n".join(lines) + "\n"


def unique_counts(polys):
    positions, normals, pairs = set(), set(), set()
    for p in polys:
        for pos, nrm, _ in p["corners"]:
            pos = tuple(float(v) for v in pos)
            nrm = tuple(float(v) for v in nrm)
            positions.add(pos)
            normals.add(nrm)
            pairs.add((pos, nrm))
    return len(positions), len(normals), len(pairs)


def walls_total_for(polys):
    v, n, p = unique_counts(polys)
    return max(len(polys), (v - 2 + 1) // 2, n - 1, (p - 2 + 1) // 2)


def parse_model(path, problem):
    toks = tokens_of(read_text(path))
    flag_words = {"shading", "noshading", "zeroopaque", "zerotransparent", "flash", "notexture"}
    modes = {"texturerectangle": 1, "singletexturerectangle": 2, "singlebacktexturerectangle": 3,
             "doubletexturerectangle": 4}
    polys, i = [], 0
    texture, obj, transparent, flash = None, None, False, False
    while i < len(toks):
        t = toks[i].lower()
        i += 1
        if t in flag_words:
            if t == "notexture":
                texture, obj = None, None
            elif t == "zerotransparent":
                transparent = True
            elif t == "zeroopaque":
                transparent = False
            elif t == "flash":
                flash = True
            continue
        if t == "texture":
            texture = toks[i]
            if toks[i + 1].lower() == "object":
                obj = (toks[i + 2],) + tuple(int(v) for v in toks[i + 3:i + 7])
                i += 7
            else:
                problem(toks[i + 1].lower() == "noobject", "%s: bad texture record" % path)
                obj = None
                i += 2
            continue
        mode = modes.get(t, 0)
        per = 6 + (4 if mode == 4 else 2 if mode else 0)
        need = 6 + 4 * per
        if not problem(i + need <= len(toks), "%s: polygon record cut short" % path):
            break
        try:
            colours = [int(v) for v in toks[i:i + 6]]
            vals = [float(v) for v in toks[i + 6:i + need]]
        except ValueError:
            problem(False, "%s: unreadable polygon record near token %d" % (path, i))
            break
        problem(all(0 <= c <= 255 for c in colours), "%s: colour out of range" % path)
        corners = []
        for k in range(4):
            g = vals[k * per:(k + 1) * per]
            uv = tuple(int(v) for v in g[6:8]) if mode else None
            if mode:
                problem(all(float(v).is_integer() for v in g[6:]), "%s: texture coordinate not an integer" % path)
            corners.append((tuple(g[0:3]), tuple(g[3:6]), uv))
        polys.append({"mode": mode, "texture": texture if mode else None, "obj": obj if mode else None,
                      "transparent": transparent, "flash": flash, "corners": corners,
                      "front": colours[:3]})
        flash = False
        i += need
    return polys

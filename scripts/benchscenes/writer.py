"""Writes a scene folder: the textures, the models and the scene file."""

import os
import shutil

from gallery.model_file import model_text, walls_total_for
from gallery.text_format import fmt

from .textures import FILES, write_textures

CREDIT = "Gyrovue benchmark scene, written by scripts/make-bench-scenes"


def scene_text(title, fov, places, range_radius, walls):
    """`places` = [(model file, position)]."""
    lines = [
        "// " + title,
        "// " + CREDIT,
        "fullscreenviewdeg %s" % fmt(fov),
        "userinitrotatebias 0",
        "shadingmethod 0",
        "objectstotal %d" % len(places),
        "objectvisiblerangeradius %s" % fmt(range_radius),
        "objectwallstotal %d" % walls,
    ]
    lines += ["object %s %s" % (name, " ".join(fmt(v) for v in pos)) for name, pos in places]
    return "\n".join(lines) + "\n"


def write_scene(folder, name, title, fov, places, models, range_radius, texture_source=None):
    """`models` = {model file: quads in the place's coordinates}. The textures are copied from
    `texture_source` when given (painting them takes seconds), painted otherwise. Answers the
    scene file's path."""
    os.makedirs(folder, exist_ok=True)
    if texture_source:
        for f in FILES.values():
            shutil.copyfile(os.path.join(texture_source, f), os.path.join(folder, f))
    else:
        write_textures(folder)
    walls = 1
    for model, quads in models.items():
        with open(os.path.join(folder, model), "w") as f:
            f.write(model_text(quads, (0, 0, 0), title, FILES, CREDIT))
        walls = max(walls, walls_total_for(quads))
    path = os.path.join(folder, name + ".cfg")
    with open(path, "w") as f:
        f.write(scene_text(title, fov, places, range_radius, walls))
    return path

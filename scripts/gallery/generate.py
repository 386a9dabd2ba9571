"""Writes the whole scene into a folder: textures of every kind, the three places' models, the
stroke file and the scene file."""

import os
import shutil
import tempfile

from . import jpeg
from .hall import build_hall
from .layout import PLACES, STROKE_PLACE
from .materials import (pcx_indices, tex_brick, tex_floortile, tex_gate, tex_parquet, tex_stone,
                        tex_walltile, tex_woodpanel)
from .model_file import model_text, walls_total_for
from .pcx import write_pcx24, write_pcx8
from .pictures import tex_composition, tex_globe, tex_mural, tex_neon, tex_sign, tex_sky, tex_sunset
from .scene_file import NAME as SCENE_FILE
from .scene_file import scene_text
from .stroke_file import stroke_text
from .xpc import write_bpc, write_hpc, write_tpc

TITLES = {"entrance.mdl": "Place 1, the entrance: the whole hall seen from its brick end",
          "gallery.mdl": "Place 2, the gallery: the whole hall seen from the picture gallery",
          "garden.mdl": "Place 3, the garden room: the whole hall seen from under the sky"}
PICTURES = (("sign", tex_sign), ("sunset", tex_sunset), ("composition", tex_composition),
            ("globe", tex_globe), ("mural", tex_mural), ("sky", tex_sky))


class NotASceneFolder(Exception):
    pass


def write_scene(folder, write_jpeg=jpeg.write_jpeg):
    """`write_jpeg(path, image, work_folder)` writes the JPEG textures; the rest needs nothing but
    the standard library."""
    clear_folder(folder)
    work = tempfile.mkdtemp(prefix="make-gallery-")
    try:
        write_textures(folder, write_jpeg, work)
    finally:
        shutil.rmtree(work)

    hall = build_hall()
    walls = walls_total_for(hall)
    for name, pos in PLACES:
        with open(os.path.join(folder, name), "w") as f:
            f.write(model_text(hall, pos, TITLES[name]))
    strokes, count = stroke_text()
    with open(os.path.join(folder, STROKE_PLACE[0]), "w") as f:
        f.write(strokes)
    with open(os.path.join(folder, SCENE_FILE), "w") as f:
        f.write(scene_text(walls, count))


def clear_folder(folder):
    """Removes the files of the scene written before, so that none is left over; a folder that
    holds files but no scene file is someone else's and is left alone."""
    os.makedirs(folder, exist_ok=True)
    files = [name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name))]
    if files and SCENE_FILE not in files:
        raise NotASceneFolder("%s holds files but no %s; not clearing it" % (folder, SCENE_FILE))
    for name in files:
        os.remove(os.path.join(folder, name))


def write_textures(folder, write_jpeg, work):
    def path(name):
        return os.path.join(folder, name)

    write_pcx8(path("brick.pcx"), *pcx_indices(tex_brick()))
    write_pcx24(path("stone.pcx"), tex_stone())
    write_hpc(path("parquet.hpc"), tex_parquet())
    write_hpc(path("walltile.hpc"), tex_walltile())
    write_hpc(path("neon.hpc"), tex_neon())
    write_tpc(path("woodpanel.tpc"), tex_woodpanel())
    write_bpc(path("floortile.bpc"), *tex_floortile())
    write_bpc(path("gate.bpc"), *tex_gate())
    for name, paint in PICTURES:
        write_jpeg(path(name + ".jpg"), paint(), work)

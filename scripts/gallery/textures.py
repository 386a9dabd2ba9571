"""Textures read back as the viewer holds them, whatever their file kind."""

import os

from .jpeg import decode_jpeg, read_jpeg_header
from .packing import to565
from .pcx import read_pcx
from .xpc import read_xpc


def load_texture(folder, name, problem, workdir=None):
    """Decoded texture as the viewer would hold it: (w, h, rows of 16-bit values). A JPEG is only
    decoded with a work folder (it needs ImageMagick); without one its rows are None."""
    path = os.path.join(folder, name)
    if not problem(os.path.isfile(path), "missing texture %s" % name):
        return None
    ext = name.rsplit(".", 1)[-1].upper()
    got = None
    if ext == "PCX":
        got = read_pcx(path, problem)
    elif ext in ("BPC", "HPC", "TPC"):
        got = read_xpc(path, {"BPC": 1, "HPC": 2, "TPC": 3}[ext], problem)
    elif ext == "JPG":
        dims = read_jpeg_header(path, problem)
        if dims and workdir:
            got = decode_jpeg(path, workdir)
        elif dims:
            return (dims[0], dims[1], None)
    else:
        problem(False, "%s: no texture kind for this extension" % name)
    if not got:
        return None
    w, h, rgb, _, _ = got
    return (w, h, [[to565(c) for c in row] for row in rgb])

"""JPEG textures: written and decoded by ImageMagick's `convert` (a by-hand tool, not a build
dependency); the header check needs nothing but this module."""

import os
import struct
import subprocess

from .files import read_bytes


def write_ppm(path, img):
    w, h, px = img
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(b"".join(bytes(c) for row in px for c in row))


def write_jpeg(path, img, workdir):
    ppm = os.path.join(workdir, os.path.basename(path) + ".ppm")
    write_ppm(ppm, img)
    subprocess.run(["convert", ppm, "-strip", "-interlace", "none", "-sampling-factor", "2x2",
                    "-quality", "90", "jpeg:" + path], check=True)


def decode_jpeg(path, workdir):
    """(w, h, rows of (r, g, b), None, None), the shape the other readers answer."""
    ppm = os.path.join(workdir, os.path.basename(path) + ".ppm")
    subprocess.run(["convert", path, "ppm:" + ppm], check=True)
    raw = read_bytes(ppm)
    parts = raw.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    pix = parts[3]
    rows = [[tuple(pix[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]
    return w, h, rows, None, None


def read_jpeg_header(path, problem):
    data = read_bytes(path)
    if not problem(data[:2] == b"\xff\xd8", "%s: no JPEG start marker" % path):
        return None
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            problem(False, "%s: bad marker at %d" % (path, pos))
            return None
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker in (0xC1, 0xC2, 0xC3, 0xC9, 0xCA, 0xCB):
            problem(False, "%s: not a baseline JPEG" % path)
            return None
        if marker == 0xC0:
            _, h, w, comps = struct.unpack(">BHHB", data[pos + 4:pos + 10])
            problem(comps == 3, "%s: %d components" % (path, comps))
            problem(1 <= w <= 256 and 1 <= h <= 256, "%s: bad size %dx%d" % (path, w, h))
            problem(data[-2:] == b"\xff\xd9", "%s: no end marker" % path)
            return w, h
        pos += 2 + length
    problem(False, "%s: no frame header" % path)
    return None

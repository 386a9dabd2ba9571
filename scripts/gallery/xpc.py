"""The raw xPC files: a little-endian width and height, then the pixels, and nothing else but
the palette of the 1-byte kind. BPC: 1 byte a pixel (an index) and 256 RGB palette entries;
HPC: 2 bytes, 5-6-5; TPC: 3 bytes, blue, green, red."""

import struct

from .files import read_bytes
from .packing import from565, to565


def write_xpc(path, w, h, pixel_bytes, palette=None):
    with open(path, "wb") as f:
        f.write(struct.pack("<hh", w, h) + pixel_bytes)
        if palette is not None:
            f.write(b"".join(bytes(c) for c in palette))


def write_hpc(path, img):
    w, h, px = img
    data = bytearray()
    for row in px:
        for c in row:
            data += struct.pack("<H", to565(c))
    write_xpc(path, w, h, bytes(data))


def write_tpc(path, img):
    w, h, px = img
    data = bytearray()
    for row in px:
        for r, g, b in row:
            data += bytes((b, g, r))
    write_xpc(path, w, h, bytes(data))


def write_bpc(path, idx, palette):
    h, w = len(idx), len(idx[0])
    write_xpc(path, w, h, b"".join(bytes(r) for r in idx), palette)


def read_xpc(path, b, problem):
    data = read_bytes(path)
    if not problem(len(data) >= 4, "%s: short header" % path):
        return None
    w, h = struct.unpack("<hh", data[:4])
    if not problem(1 <= w <= 256 and 1 <= h <= 256, "%s: bad size %dx%d" % (path, w, h)):
        return None
    need = 4 + w * h * b
    # Past a wrong size nothing more can be learnt from the file.
    if b == 1:
        if not problem(len(data) == need + 768, "%s: %d bytes, expected pixels and a 768-byte palette"
                       % (path, len(data))):
            return None
    elif not problem(len(data) == need, "%s: %d bytes, expected %d" % (path, len(data), need)):
        return None
    pix = data[4:need]
    if b == 1:
        raw = data[need:need + 768]
        palette = [tuple(raw[i * 3:i * 3 + 3]) for i in range(256)]
        idx = [list(pix[y * w:(y + 1) * w]) for y in range(h)]
        return w, h, [[palette[i] for i in row] for row in idx], idx, palette
    if b == 2:
        vals = struct.unpack("<%dH" % (w * h), pix)
        return w, h, [[from565(vals[y * w + x]) for x in range(w)] for y in range(h)], None, None
    return w, h, [[(pix[(y * w + x) * 3 + 2], pix[(y * w + x) * 3 + 1], pix[(y * w + x) * 3])
                   for x in range(w)] for y in range(h)], None, None

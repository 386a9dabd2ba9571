"""PCX files, 8 bits a sample, run-length encoded: one plane with a 256-colour palette at the
end, or three planes of red, green and blue. The reader decodes them as the viewer does."""

import struct

from .files import read_bytes


def pcx_rle_line(data):
    out = bytearray()
    i, n = 0, len(data)
    while i < n:
        v = data[i]
        run = 1
        while i + run < n and run < 63 and data[i + run] == v:
            run += 1
        if run > 1 or v >= 0xC0:
            out += bytes((0xC0 | run, v))
        else:
            out.append(v)
        i += run
    return out


def pcx_header(w, h, planes):
    head = bytearray(128)
    head[0], head[1], head[2], head[3] = 10, 5, 1, 8
    struct.pack_into("<hhhhhh", head, 4, 0, 0, w - 1, h - 1, 72, 72)
    head[65] = planes
    struct.pack_into("<hh", head, 66, w, 1)     # bytes per line (w is even), palette info
    return head


def write_pcx8(path, idx, palette):
    h, w = len(idx), len(idx[0])
    assert w % 2 == 0
    body = bytearray()
    for row in idx:
        body += pcx_rle_line(bytes(row))
    pal = bytearray()
    for c in palette:
        pal += bytes(c)
    with open(path, "wb") as f:
        f.write(pcx_header(w, h, 1) + body + b"\x0c" + pal)


def write_pcx24(path, img):
    w, h, px = img
    assert w % 2 == 0
    body = bytearray()
    for row in px:
        for ch in range(3):     # red, green, blue planes
            body += pcx_rle_line(bytes(c[ch] for c in row))
    with open(path, "wb") as f:
        f.write(pcx_header(w, h, 3) + body)


def read_pcx(path, problem):
    data = read_bytes(path)
    if not problem(len(data) >= 128, "%s: short header" % path):
        return None
    man, ver, enc, bpp = data[0], struct.unpack("b", data[1:2])[0], data[2], data[3]
    xmin, ymin, xmax, ymax = struct.unpack("<hhhh", data[4:12])
    planes = 3 if data[65] == 3 else 1
    bpl = struct.unpack("<h", data[66:68])[0]
    w, h = xmax - xmin + 1, ymax - ymin + 1
    problem(man == 10 and ver >= 5 and enc == 1 and bpp == 8, "%s: not a 256-colour PCX" % path)
    problem(1 <= w <= 256 and 1 <= h <= 256 and bpl >= w, "%s: bad size %dx%d bpl %d" % (path, w, h, bpl))
    palette = None
    if planes == 1:
        problem(len(data) >= 128 + 769 and data[-769] == 12, "%s: no palette" % path)
        raw = data[-768:]
        palette = [tuple(raw[i * 3:i * 3 + 3]) for i in range(256)]
    pos, end = 128, len(data) - (769 if planes == 1 else 0)
    rows = []
    pend_count, pend_val = 0, 0
    for _ in range(h):
        row = [[0] * 3 for _ in range(w)] if planes == 3 else [0] * w
        for j in range(planes):
            stored = 0
            counted = 0
            while counted < bpl:
                if pend_count == 0:
                    if pos >= end:
                        problem(False, "%s: image data ends early" % path)
                        return None
                    b = data[pos]
                    pos += 1
                    if b >= 0xC0:
                        if pos >= end:
                            problem(False, "%s: image data ends early" % path)
                            return None
                        pend_count, pend_val = b & 0x3F, data[pos]
                        pos += 1
                    else:
                        pend_count, pend_val = 1, b
                    continue
                if stored < w:
                    if planes == 3:
                        row[stored][j] = pend_val
                    else:
                        row[stored] = pend_val
                    stored += 1
                counted += 1
                pend_count -= 1
        rows.append(row)
    problem(pend_count == 0 and pos == end, "%s: %d bytes left after the image data" % (path, end - pos))
    if planes == 1:
        rgb = [[palette[i] for i in row] for row in rows]
        return w, h, rgb, rows, palette
    return w, h, [[tuple(c) for c in row] for row in rows], None, None

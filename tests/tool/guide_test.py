#!/usr/bin/env python3
"""Runs the authoring guide's command blocks as a reader would, in an empty folder, with the
gyrovue-tool under test first on PATH.

A block runs when the line before its opening fence is "<!-- run -->". Every block must succeed
(so every `check` in them must find nothing). Then every picture the guide shows from
docs/authoring/ must have been drawn by the blocks, close to the one committed, and the folder
the blocks made must hold the same files as samples/tutorial/, the sample the guide describes, with
the same scene and model text.

With --update, the pictures and the sample are replaced by what the blocks made.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

RUN_MARK = "<!-- run -->"
PICTURE = re.compile(r"!\[[^\]]*\]\(authoring/([A-Za-z0-9_.-]+\.png)\)")
# Mean difference per channel allowed between a drawn picture and the committed one: the
# pictures' sources are drawn by ImageMagick, whose smoothing of edges may differ by version.
ALLOWED_ERROR = 2.0


def blocks(markdown):
    lines = markdown.splitlines()
    found = []
    i = 0
    while i < len(lines):
        if lines[i].strip() == RUN_MARK and i + 1 < len(lines) and lines[i + 1].startswith("```"):
            j = i + 2
            body = []
            while j < len(lines) and not lines[j].startswith("```"):
                body.append(lines[j])
                j += 1
            found.append((i + 1, "\n".join(body) + "\n"))
            i = j
        i += 1
    return found


def read_png(path):
    """Width, height and RGB bytes of an 8-bit RGB PNG without interlacing (what the tool
    writes)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, width, height, idat = 8, 0, 0, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, chunk = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour != 2 or interlace != 0:
                raise ValueError(path + ": not 8-bit RGB")
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw, stride, out = zlib.decompress(idat), width * 3, bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = previous[x]
            c = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        previous = line
    return width, height, bytes(out)


def mean_error(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / max(len(a), 1)


def run_blocks(guide_text, tool, scratch):
    bin_dir = os.path.join(scratch, ".bin")
    os.mkdir(bin_dir)
    os.symlink(os.path.abspath(tool), os.path.join(bin_dir, "gyrovue-tool"))
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    found = blocks(guide_text)
    if not found:
        print("guide: no runnable blocks found")
        return None
    for line, body in found:
        run = subprocess.run(["bash", "-euo", "pipefail", "-c", body], cwd=work, env=env,
                             capture_output=True, text=True)
        if run.returncode != 0:
            print("guide: the block at line %d failed with status %d:\n%s%s%s" %
                  (line, run.returncode, body, run.stdout, run.stderr))
            return None
    return work


def compare(guide_text, work, docs, sample):
    problems = []
    for name in sorted(set(PICTURE.findall(guide_text))):
        drawn = os.path.join(work, "shots", name)
        committed = os.path.join(docs, "authoring", name)
        if not os.path.exists(drawn):
            problems.append("the guide shows %s, but no block draws shots/%s" % (name, name))
            continue
        w1, h1, a = read_png(drawn)
        w2, h2, b = read_png(committed)
        if (w1, h1) != (w2, h2):
            problems.append("%s: drawn %dx%d, committed %dx%d" % (name, w1, h1, w2, h2))
        elif mean_error(a, b) > ALLOWED_ERROR:
            problems.append("%s differs from the committed picture (mean error %.2f)" %
                            (name, mean_error(a, b)))
    made = os.path.join(work, "tutorial")
    made_files = sorted(os.listdir(made)) if os.path.isdir(made) else []
    sample_files = sorted(os.listdir(sample))
    if made_files != sample_files:
        problems.append("the blocks make %s, but %s holds %s" % (made_files, sample, sample_files))
    for name in made_files:
        if name.endswith((".cfg", ".mdl")) and name in sample_files:
            if open(os.path.join(made, name), "rb").read() != \
                    open(os.path.join(sample, name), "rb").read():
                problems.append("%s differs from the sample's" % name)
    return problems


def update(guide_text, work, docs, sample):
    for name in set(PICTURE.findall(guide_text)):
        shutil.copyfile(os.path.join(work, "shots", name), os.path.join(docs, "authoring", name))
    shutil.rmtree(sample, ignore_errors=True)
    shutil.copytree(os.path.join(work, "tutorial"), sample)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--source", required=True, help="the repository's root")
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    docs = os.path.join(args.source, "docs")
    sample = os.path.join(args.source, "samples", "tutorial")
    guide_text = open(os.path.join(docs, "authoring.md"), encoding="utf-8").read()
    with tempfile.TemporaryDirectory(prefix="gyrovue-guide-") as scratch:
        work = run_blocks(guide_text, args.tool, scratch)
        if work is None:
            return 1
        if args.update:
            update(guide_text, work, docs, sample)
            return 0
        problems = compare(guide_text, work, docs, sample)
    for p in problems:
        print("guide: " + p)
    print("guide: %d blocks ran; %s" % (len(blocks(guide_text)),
                                         "the pictures and the sample match" if not problems
                                         else "%d problems" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

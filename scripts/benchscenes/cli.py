"""scripts/make-bench-scenes: writes benchmark scenes into a folder, one folder each."""

import argparse
import os
import re
import sys
import tempfile

from . import corridor, hall, room
from .textures import write_textures
from .view import StartView
from .writer import write_scene

STANDARD = ["room-300", "room-300-inside", "room-3000", "room-3000-inside", "hall-10000",
            "corridor"]
PATTERN = re.compile(r"^(room|hall)-(\d+)(-inside)?$")

USAGE_NOTES = """\
Scenes: room-N (a tiled hall of about N quads), room-N-inside (the same, every quad's texture
coordinates inside its texture), hall-N (an exhibition hall of about N walls), corridor (1,000
places to walk through). Default: %s.
Each goes to OUT/NAME/NAME.cfg; a line per scene tells what it holds and the overdraw of its
start view.
""" % " ".join(STANDARD)


def parser():
    p = argparse.ArgumentParser(
        prog="make-bench-scenes", description="Writes the benchmark scenes.",
        epilog=USAGE_NOTES, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out", metavar="OUT", help="folder to write the scenes into")
    p.add_argument("scenes", metavar="NAME", nargs="*", help="scenes to write (default: the "
                   "standard set)")
    return p


def content(name):
    """(title, field of view, places, models, range radius, quads of the start place) of a
    scene name, or None for a name that is no scene."""
    if name == "corridor":
        places, models = corridor.places()
        title = "Corridor of %d places %d apart" % (corridor.PLACES, corridor.SPACING)
        return (title, corridor.FIELD_OF_VIEW, places, models, corridor.RANGE,
                models[places[0][0]])
    m = PATTERN.match(name)
    if not m or (m.group(1) == "hall" and m.group(3)):
        return None
    target = int(m.group(2))
    if m.group(1) == "room":
        quads = room.build_room(room.tile_for(target), inside_textures=bool(m.group(3)))
        title = "Tiled room of %d quads" % len(quads)
        fov = room.FIELD_OF_VIEW
    else:
        quads = hall.build_hall(hall.tile_for(target))
        title = "Exhibition hall of %d walls" % len(quads)
        fov = hall.FIELD_OF_VIEW
    model = name + ".mdl"
    # A range wide enough for any walk inside.
    return title, fov, [(model, (0, 0, 0))], {model: quads}, 5000.0, quads


def main(argv):
    args = parser().parse_args(argv)
    names = args.scenes or STANDARD
    made = [(n, content(n)) for n in names]
    bad = [n for n, c in made if c is None]
    if bad:
        print("make-bench-scenes: no such scene: %s" % " ".join(bad), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="bench-textures-") as textures:
        write_textures(textures)
        for name, (title, fov, places, models, range_radius, start) in made:
            path = write_scene(os.path.join(args.out, name), name, title, fov, places, models,
                               range_radius, textures)
            overdraw, drawn = StartView(fov).overdraw(start)
            print("%s: %s; start view draws %d of its place's %d quads, overdraw %.2f (%s)"
                  % (name, title.lower(), drawn, len(start), overdraw, path))
    return 0

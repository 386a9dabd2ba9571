"""scripts/make-gallery: writes the sample scene and checks it, or only checks it."""

import argparse
import os
import sys

from .checks import check
from .generate import NotASceneFolder, write_scene
from .views import keys, names

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_FOLDER = os.path.join(ROOT, "samples", "gallery")

USAGE_NOTES = """\
Without options it writes the scene, then checks it. The JPEG textures are encoded with
ImageMagick's `convert` (a by-hand tool, not a build dependency), and --preview decodes them
with it; --check needs nothing but python3.
"""


def parser():
    p = argparse.ArgumentParser(
        prog="make-gallery", description="Builds the bundled sample scene and checks what it wrote.",
        epilog=USAGE_NOTES, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--check", action="store_true",
                   help="only re-read and check the scene's files, writing nothing")
    p.add_argument("--preview", metavar="DIR",
                   help="also write PNG previews of every texture (and a rough ray-cast picture "
                        "of each named view) into DIR")
    p.add_argument("--keys", metavar="VIEW",
                   help="print the arrow keys that lead to a named view, for gyrovue-tool render "
                        "samples/gallery/gallery.cfg --keys ...")
    p.add_argument("--out", metavar="DIR", default=DEFAULT_FOLDER,
                   help="the scene's folder (default: samples/gallery)")
    return p


def main(argv):
    args = parser().parse_args(argv)
    if args.keys is not None:
        view = keys(args.keys)
        if view is None:
            print("views: " + " ".join(names()), file=sys.stderr)
            return 2
        print(",".join(view))
        return 0
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
    if not args.check:
        try:
            write_scene(args.out)
        except NotASceneFolder as e:
            print("make-gallery: %s" % e, file=sys.stderr)
            return 2
    return 0 if not check(args.out, args.preview) else 1

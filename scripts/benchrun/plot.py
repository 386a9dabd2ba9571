"""scripts/bench-plot: frame time against quad count, Gyrovue and llvmpipe, as a PNG."""

import argparse
import os
import re

from . import setup
from .chart import log_chart
from .timing import Config, alternate

SIZES = [300, 600, 1000, 2000, 3000, 6000, 10000]
COLOURS = {"gyrovue": (200, 40, 40), "llvmpipe": (40, 90, 200), "llvmpipe all": (120, 170, 240),
           "gyrovue all": (240, 140, 120)}


def quads(scene):
    with open(scene) as f:
        return int(re.search(r"^// .* of (\d+) quads$", f.read(), re.M).group(1))


def parser():
    p = argparse.ArgumentParser(prog="bench-plot", description=__doc__)
    p.add_argument("out", metavar="OUT.png")
    p.add_argument("--rounds", type=int, default=3, help="alternated rounds (default 3)")
    p.add_argument("--core", default="2", help="the core pinned runs use (default 2)")
    p.add_argument("--sizes", help="comma-separated quad counts instead of %s"
                   % ",".join(map(str, SIZES)))
    p.add_argument("--no-build", action="store_true",
                   help="use the programs already built in build/release")
    return p


def main(argv):
    args = parser().parse_args(argv)
    sizes = [int(s) for s in args.sizes.split(",")] if args.sizes else SIZES
    names = ["room-%d" % n for n in sizes]
    files = setup.prepare(names, skip_build=args.no_build)
    cpus = os.cpu_count()
    points = {k: [] for k in ("gyrovue", "llvmpipe", "llvmpipe all", "gyrovue all")}
    threads = str(min(cpus, 64))
    for name in names:
        scene = files[name]
        # Pinned to one core, the viewer draws on one thread: its default of one per core would
        # only add waits there.
        configs = [Config("gyrovue", [setup.TOOL, "bench", scene, "--threads", "1"],
                          cores=args.core),
                   Config("llvmpipe", [setup.PEER, scene], {"LP_NUM_THREADS": "0"}, args.core),
                   Config("llvmpipe all", [setup.PEER, scene]),
                   Config("gyrovue all", [setup.TOOL, "bench", scene, "--threads", threads])]
        medians, _ = alternate(configs, args.rounds)
        n = quads(scene)
        for c, m in zip(configs, medians):
            points[c.label].append((n, m))
        print("%s: %d quads: %s" % (name, n, ", ".join("%s %.3f ms" % (c.label, m)
                                                        for c, m in zip(configs, medians))))
    legends = {"gyrovue": "Gyrovue moving, 1 core", "llvmpipe": "llvmpipe nearest, 1 core",
               "llvmpipe all": "llvmpipe nearest, %d threads" % cpus,
               "gyrovue all": "Gyrovue moving, %s threads" % threads}
    log_chart(args.out, "Tiled room at 480 x 360, overdraw 2.5", "quads in the room",
              "ms per frame", [(legends[k], COLOURS[k], pts) for k, pts in points.items()])
    print("wrote %s" % args.out)
    return 0

"""scripts/bench-compare: the viewer against llvmpipe on the benchmark scenes, in one table."""

import argparse
import os
import re
import subprocess
import sys

from benchscenes.corridor import PLACES, SPACING, WALK_STEP

from . import setup
from .timing import Config, alternate, first_frame_ms, peak_memory_kib

SCENES = ["room-300", "room-300-inside", "room-3000", "room-3000-inside", "hall-10000"]
CORRIDOR = "corridor"
MEMORY_SCENE = "room-3000"
# The scene the thread counts are compared on, and the counts unpinned.
THREADS_SCENE = "room-3000"
MANY_THREADS = 8
# The navigation code moves the viewer this far for one up arrow.
UP_ARROW_UNITS = 10


def tool_options():
    """The options `gyrovue-tool bench` takes, from its usage text."""
    r = subprocess.run([setup.TOOL, "bench", "--help"], capture_output=True, text=True)
    return set(re.findall(r"--[a-z][a-z-]*", r.stdout + r.stderr))


def configs(scene, still, core, threads):
    """Pinned: (viewer, peer), each on one thread. Unpinned: [peer with its default threads,
    viewer with `threads` when it takes a thread count]."""
    mode = ["--still"] if still else []
    gv = [setup.TOOL, "bench", scene] + mode
    lp = [setup.PEER, scene] + mode
    # The viewer's own default is one thread per core, which pinned to one core only adds waits.
    one = ["--threads", "1"] if threads else []
    pinned = [Config("gyrovue", gv + one, cores=core),
              Config("llvmpipe", lp, {"LP_NUM_THREADS": "0"}, cores=core)]
    unpinned = [Config("llvmpipe all", lp)]
    if threads:
        unpinned.append(Config("gyrovue all", gv + ["--threads", str(threads)]))
    return pinned, unpinned


def overdraw(scene):
    out = subprocess.run([setup.PEER, scene, "--overdraw"], capture_output=True, text=True,
                         check=True, env=dict(os.environ, LP_NUM_THREADS="0")).stdout
    return float(re.search(r"overdraw=([0-9.]+)", out).group(1))


def quads(scene):
    with open(scene) as f:
        m = re.search(r"^// .* of (\d+) (quads|walls)$", f.read(), re.M)
    return int(m.group(1)) if m else 0


def measure(name, scene, core, rounds, threads):
    row = {"scene": name, "quads": quads(scene), "overdraw": overdraw(scene)}
    for still in (False, True):
        pinned, unpinned = configs(scene, still, core, threads)
        (gv, lp), _ = alternate(pinned, rounds)
        loose, _ = alternate(unpinned, rounds)
        key = "still" if still else "moving"
        row[key] = (gv, lp, loose)
        setup.say("bench: %s %s: gyrovue %.3f, llvmpipe %.3f ms on one core" % (name, key, gv, lp))
    return row


def table(rows, core, rounds, threads):
    cpus = os.cpu_count()
    head = ["scene", "quads", "overdraw", "Gyrovue moving", "Gyrovue still", "llvmpipe nearest",
            "llvmpipe linear", "llvmpipe / Gyrovue moving", "llvmpipe / Gyrovue still",
            "llvmpipe nearest, %d threads" % cpus, "llvmpipe linear, %d threads" % cpus]
    if threads:
        head += ["Gyrovue moving, %d threads" % threads, "Gyrovue still, %d threads" % threads]
    lines = ["ms per frame at 480 x 360, medians of %d alternated rounds; the first four and the "
             "ratios pinned to core %s (llvmpipe with LP_NUM_THREADS=0), the rest unpinned."
             % (rounds, core), "",
             "| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        (gm, lm, um), (gs, ls, us) = r["moving"], r["still"]
        cells = [r["scene"], str(r["quads"]), "%.2f" % r["overdraw"], ms(gm), ms(gs), ms(lm),
                 ms(ls), "%.2f" % (lm / gm), "%.2f" % (ls / gs), ms(um[0]), ms(us[0])]
        if threads:
            cells += [ms(um[1]), ms(us[1])]
        lines.append("| " + " | ".join(cells) + " |")
    if not threads:
        lines += ["", "Gyrovue with all threads: no column yet (gyrovue-tool bench takes no "
                  "--threads)."]
    return lines


def ms(v):
    return "%.3f" % v if v < 10 else "%.1f" % v


def corridor_lines(scene, core, rounds, options):
    """The walk if the tool can walk; until then the views it can reach with the up arrow."""
    lines = ["", "Corridor (%d places %d apart, walked %g units a frame):" % (PLACES, SPACING,
                                                                            WALK_STEP)]
    if "--walk" in options:
        walk = Config("walk", [setup.TOOL, "bench", scene, "--walk", "%g" % WALK_STEP],
                      cores=core)
        (m,), _ = alternate([walk], rounds)
        return lines + ["- walking: %s ms per frame (pinned to core %s)" % (ms(m), core)]
    ups = int(PLACES * SPACING / 2 / UP_ARROW_UNITS)
    keys = ",".join(["up"] * ups)
    still = Config("mid", [setup.TOOL, "bench", scene, "--keys", keys], cores=core)
    (m,), _ = alternate([still], rounds)
    first = sorted(first_frame_ms(still) for _ in range(rounds))[rounds // 2]
    per_place = int(SPACING / WALK_STEP)
    estimate = ((per_place - 1) * m + first) / per_place
    return lines + [
        "- WALK NOT MEASURED: gyrovue-tool bench has no option to walk yet (it times one view); "
        "the gap is for the performance work to fill.",
        "- standing half-way (%d up arrows of %d units each, place %d): %s ms per frame; its "
        "first frame, loading the place, %s ms (pinned to core %s)"
        % (ups, UP_ARROW_UNITS, ups * UP_ARROW_UNITS // SPACING, ms(m), ms(first), core),
        "- a walk enters a new place every %d frames: an estimate from these two, not a "
        "measurement, is (%d x %s + %s) / %d = %s ms per frame"
        % (per_place, per_place - 1, ms(m), ms(first), per_place, ms(estimate))]


def threads_lines(scene, pair, rounds):
    """The viewer's frame time by thread count: 1 and 2 threads pinned to the two cores of
    `pair`, then 1 and MANY_THREADS unpinned."""
    def bench(threads, cores=None):
        return Config("%d threads" % threads,
                      [setup.TOOL, "bench", scene, "--threads", str(threads)], cores=cores)
    (p1, p2), _ = alternate([bench(1, pair), bench(2, pair)], rounds)
    (u1, um), _ = alternate([bench(1), bench(MANY_THREADS)], rounds)
    return ["", "Gyrovue by thread count on %s, moving (medians of %d alternated rounds):"
            % (THREADS_SCENE, rounds),
            "- pinned to cores %s: 1 thread %s ms, 2 threads %s ms, %.2fx"
            % (pair, ms(p1), ms(p2), p1 / p2),
            "- unpinned: 1 thread %s ms, %d threads %s ms, %.2fx"
            % (ms(u1), MANY_THREADS, ms(um), u1 / um)]


def memory_line(scene):
    kib = peak_memory_kib([setup.TOOL, "bench", scene, "--frames", "20"])
    return ["", "Peak resident memory of `gyrovue-tool bench %s --frames 20`: %.1f MiB"
            % (MEMORY_SCENE, kib / 1024.0)]


def parser():
    p = argparse.ArgumentParser(prog="bench-compare", description=__doc__)
    p.add_argument("--rounds", type=int, default=5, help="alternated rounds (default 5)")
    p.add_argument("--core", default="2", help="the core pinned runs use (default 2)")
    p.add_argument("--pair", default="2,3",
                   help="the two cores the 1- and 2-thread runs are pinned to (default 2,3)")
    p.add_argument("--scenes", help="comma-separated scenes instead of %s" % ",".join(SCENES))
    p.add_argument("--no-build", action="store_true",
                   help="use the programs already built in build/release")
    return p


def main(argv):
    args = parser().parse_args(argv)
    names = args.scenes.split(",") if args.scenes else SCENES
    files = setup.prepare(names + [CORRIDOR], skip_build=args.no_build)
    options = tool_options()
    threads = min(os.cpu_count(), 64) if "--threads" in options else 0
    rows = [measure(n, files[n], args.core, args.rounds, threads) for n in names]
    lines = table(rows, args.core, args.rounds, threads)
    lines += corridor_lines(files[CORRIDOR], args.core, args.rounds, options)
    if threads and THREADS_SCENE in files:
        lines += threads_lines(files[THREADS_SCENE], args.pair, args.rounds)
    if MEMORY_SCENE in files:
        lines += memory_line(files[MEMORY_SCENE])
    print("\n".join(lines))
    return 0

"""The benchmark scenes: readable by the sample scene's readers, cut so that the viewer's
painter's sort draws them right, with the overdraw, coordinates and places they promise.
Run from scripts/: python3 -B -m unittest benchscenes.test_scenes"""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from gallery.model_file import parse_model, walls_total_for
from gallery.scene_file import read_scene
from gallery.textures import load_texture
from gallery.files import read_text

from . import corridor, room
from .cli import content, main
from .surfaces import SIZE, cuts
from .view import StartView


def ys_of(q):
    return [pos[1] for pos, _, _ in q["corners"]]


def straddles(q, line):
    ys = ys_of(q)
    return min(ys) < line < max(ys)


class CutsTest(unittest.TestCase):
    def test_cuts_pass_through_every_key_and_keep_pieces_short(self):
        cases = [
            # length, keys, tile, expected
            (100, [], 100, [0, 100]),
            (100, [], 40, [0, 33, 67, 100]),
            (100, [30], 100, [0, 30, 100]),
            (100, [0, 100, 150, -5], 100, [0, 100]),       # keys outside the length are dropped
            (250, [20, 100], 60, [0, 20, 60, 100, 150, 200, 250]),
        ]
        for length, keys, tile, expected in cases:
            with self.subTest(length=length, keys=keys, tile=tile):
                self.assertEqual(cuts(length, keys, tile), expected)


class RoomTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tiles = {n: room.tile_for(n) for n in (300, 3000)}
        cls.rooms = {n: room.build_room(t) for n, t in cls.tiles.items()}

    def test_counts_overdraw_and_coordinates(self):
        view = StartView(room.FIELD_OF_VIEW)
        for n, quads in self.rooms.items():
            with self.subTest(quads=n):
                self.assertLess(abs(len(quads) - n), n * 0.05)
                overdraw, drawn = view.overdraw(quads)
                self.assertGreater(overdraw, 2.3)
                self.assertLess(overdraw, 2.7)
                self.assertLess(drawn, len(quads))      # the back wall, backs of things
                uvs = [v for q in quads for _, _, uv in q["corners"] for v in uv]
                self.assertTrue(all(isinstance(v, int) and 0 <= v <= 2 * SIZE for v in uvs))
                # They tile: coordinates leave the texture.
                self.assertTrue(any(v > SIZE for v in uvs))

    def test_inside_variant_keeps_every_coordinate_inside_the_texture(self):
        quads = room.build_room(self.tiles[300], inside_textures=True)
        self.assertEqual(len(quads), len(self.rooms[300]))
        self.assertTrue(all(0 <= v < SIZE for q in quads for _, _, uv in q["corners"]
                            for v in uv))

    def test_no_floor_ceiling_or_wall_quad_reaches_under_a_row(self):
        # A quad straddling a row's front or back line would have a depth key nearer than what
        # stands on it, and be drawn over it.
        lines = room.row_lines()
        for n, quads in self.rooms.items():
            shell = room.shell(self.tiles[n], room.tiled)
            bad = [q for q in shell for line in lines if straddles(q, line)]
            self.assertEqual(len(bad), 0, "%d quads straddle a row line" % len(bad))

    def test_every_piece_of_a_side_picture_has_the_depth_of_the_wall_it_hides(self):
        for n in self.rooms:
            walls = {}
            for q in room.shell(self.tiles[n], room.tiled):
                if q["texture"] == "brick":
                    walls[frozenset((p[1], p[2]) for p, _, _ in q["corners"])] = q
            pictures = [q for q in room.pictures(self.tiles[n])
                        if q["corners"][0][1][0] != 0]          # normal along x: side walls
            self.assertTrue(pictures)
            for q in pictures:
                key = frozenset((p[1], p[2]) for p, _, _ in q["corners"])
                self.assertIn(key, walls)

    def test_nothing_standing_in_a_row_overlaps(self):
        for row in range(len(room.ROWS)):
            spans = sorted([(x0, x1) for x0, x1, r in room.PILLARS if r == row] +
                           [(x0, x1) for x0, x1, r, _ in room.PARTITIONS if r == row])
            for (a0, a1), (b0, b1) in zip(spans, spans[1:]):
                self.assertLessEqual(a1, b0, "row %d" % row)


class CorridorTest(unittest.TestCase):
    def test_a_walk_down_the_corridor_is_always_inside_a_place(self):
        places, models = corridor.places()
        self.assertEqual(len(places), corridor.PLACES)
        ys = [pos[1] for _, pos in places]
        self.assertEqual(ys, [k * corridor.SPACING for k in range(corridor.PLACES)])
        # Overlapping ranges: every step of the walk is in reach of the next place.
        self.assertGreater(2 * corridor.RANGE, corridor.SPACING)
        self.assertLess(len(models), 20)
        for name, quads in models.items():
            with self.subTest(model=name):
                view = StartView(corridor.FIELD_OF_VIEW)
                overdraw, drawn = view.overdraw(quads)
                self.assertGreater(drawn, 0)
                self.assertGreaterEqual(overdraw, 1.0)


class WrittenSceneTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="bench-scenes-test-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_written_scenes_read_back_as_the_viewer_reads_them(self):
        problems = []

        def problem(ok, text):
            if not ok:
                problems.append(text)
            return ok
        names = ["room-300", "room-300-inside"]
        with open(os.devnull, "w") as quiet:
            with contextlib.redirect_stdout(quiet):
                self.assertEqual(main([self.folder] + names), 0)
        for name in names:
            folder = os.path.join(self.folder, name)
            scene = read_scene(read_text(os.path.join(folder, name + ".cfg")), problem)
            self.assertEqual(scene.fov, room.FIELD_OF_VIEW)
            (model, pos, rng, walls), = scene.places
            polys = parse_model(os.path.join(folder, model), problem)
            self.assertEqual(len(polys), len(content(name)[5]))
            self.assertGreaterEqual(walls, walls_total_for(polys))
            for tex in {p["texture"] for p in polys}:
                w, h, rows = load_texture(folder, tex, problem)
                self.assertEqual((w, h), (SIZE, SIZE))
        self.assertEqual(problems, [])

    def test_unknown_scene_names_are_refused(self):
        with open(os.devnull, "w") as quiet:
            with contextlib.redirect_stderr(quiet):
                self.assertEqual(main([self.folder, "room-300", "garden"]), 2)
                self.assertEqual(main([self.folder, "hall-100-inside"]), 2)
        self.assertEqual(os.listdir(self.folder), [])


class PeerTest(unittest.TestCase):
    """The peer renderer (GYROVUE_PEER names it) draws exactly the fragments the viewer's start
    view covers: the same quads, culled, projected and clipped the same way."""

    def setUp(self):
        self.peer = os.environ.get("GYROVUE_PEER")
        if not self.peer:
            self.skipTest("GYROVUE_PEER is not set")
        self.folder = tempfile.mkdtemp(prefix="bench-scenes-peer-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_fragments_match_the_start_views_overdraw(self):
        names = ["room-300", "hall-2000", "corridor"]
        with open(os.devnull, "w") as quiet:
            with contextlib.redirect_stdout(quiet):
                main([self.folder] + names)
        for name in names:
            with self.subTest(name):
                title, fov, _, _, _, start = content(name)
                expected, _ = StartView(fov).overdraw(start)
                out = subprocess.run(
                    [self.peer, os.path.join(self.folder, name, name + ".cfg"), "--overdraw"],
                    capture_output=True, text=True, check=True).stdout
                got = float(re.search(r"overdraw=([0-9.]+)", out).group(1))
                self.assertAlmostEqual(got, expected, delta=0.01 * expected)


if __name__ == "__main__":
    unittest.main()

"""The generator against the committed scene: it still writes every file byte for byte (the JPEGs
aside, whose bytes are ImageMagick's), and its checks see what is wrong with a broken scene.
Run from scripts/: python3 -B -m unittest gallery.test_generator"""

import contextlib
import io
import os
import shutil
import tempfile
import unittest

from .checks import check
from .cli import DEFAULT_FOLDER
from .generate import NotASceneFolder, write_scene


def no_jpeg(path, image, work):
    pass


def quietly(fn, *args):
    with contextlib.redirect_stdout(io.StringIO()):
        return fn(*args)


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="make-gallery-test-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_writes_the_committed_files_byte_for_byte_and_nothing_else(self):
        # Left by an earlier scene: it must go.
        for name in ("gallery.cfg", "renamed.pcx"):
            with open(self.path(name), "w") as f:
                f.write("old\n")
        write_scene(self.folder, no_jpeg)
        committed = sorted(n for n in os.listdir(DEFAULT_FOLDER) if not n.endswith(".jpg"))
        self.assertEqual(sorted(os.listdir(self.folder)), committed)
        for name in committed:
            with self.subTest(name=name):
                with open(self.path(name), "rb") as a, open(os.path.join(DEFAULT_FOLDER, name),
                                                            "rb") as b:
                    self.assertTrue(a.read() == b.read(), "%s differs from the committed file"
                                    % name)

    def test_a_folder_holding_other_files_is_not_cleared(self):
        with open(self.path("notes.txt"), "w") as f:
            f.write("mine\n")
        with self.assertRaises(NotASceneFolder):
            write_scene(self.folder, no_jpeg)
        self.assertEqual(os.listdir(self.folder), ["notes.txt"])

    def test_checks_find_what_is_wrong_with_a_broken_scene(self):
        cases = [
            ("a cut xPC file", "gate.bpc", lambda b: b[:-10],
             "gate.bpc: 8954 bytes, expected pixels and a 768-byte palette"),
            ("a JPEG without its end", "sign.jpg", lambda b: b[:-2], "sign.jpg: no end marker"),
            ("a PCX cut inside its pixels", "stone.pcx", lambda b: b[:2000],
             "stone.pcx: image data ends early"),
            ("tables too small for the models", "gallery.cfg",
             lambda b: b.replace(b"objectwallstotal 157", b"objectwallstotal 100"),
             "entrance.mdl: 157 polygons > 100"),
            ("a model whose first wall faces out", "entrance.mdl",
             lambda b: b.replace(b" 1 0 0 ", b" -1 0 0 ", 4), "faces away from the hall"),
            ("a missing texture", "parquet.hpc", None, "missing texture parquet.hpc"),
        ]
        for index, (what, name, change, expected) in enumerate(cases):
            with self.subTest(what):
                scene = os.path.join(self.folder, str(index))
                shutil.copytree(DEFAULT_FOLDER, scene)
                if change is None:
                    os.remove(os.path.join(scene, name))
                else:
                    with open(os.path.join(scene, name), "rb") as f:
                        changed = change(f.read())
                    with open(os.path.join(scene, name), "wb") as f:
                        f.write(changed)
                problems = quietly(check, scene)
                self.assertTrue(any(expected in p for p in problems),
                                "%r not among %r" % (expected, problems))


if __name__ == "__main__":
    unittest.main()

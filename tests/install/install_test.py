"""`cmake --install` into a temporary prefix, as a user installs Gyrovue: the layout, the desktop
entry, the icon, the scene MIME type, and the installed programs on the installed samples."""

import argparse
import filecmp
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = ("gallery", "tutorial")
# What the install step makes when it rebuilds the desktop's caches, beside what it installs.
CACHES = ("share/applications/mimeinfo.cache", "share/icons/hicolor/icon-theme.cache",
          "share/mime/")


def install(prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    done = subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", prefix],
                          capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise AssertionError("cmake --install failed: %s%s" % (done.stdout, done.stderr))


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def sample_files():
    """The samples as they are in the source tree, by their installed names."""
    files = set()
    for sample in SAMPLES:
        folder = os.path.join(ARGS.source, "samples", sample)
        for name in os.listdir(folder):
            if not name.startswith("."):
                files.add("share/gyrovue/samples/%s/%s" % (sample, name))
    return files


def expected_files():
    files = {"bin/gyrovue-tool", "share/applications/gyrovue.desktop",
             "share/mime/packages/gyrovue.xml", "share/icons/hicolor/scalable/apps/gyrovue.svg",
             "share/man/man1/gyrovue.1", "share/man/man1/gyrovue-tool.1"}
    if ARGS.viewer:
        files.add("bin/gyrovue")
    files |= {"share/icons/hicolor/%dx%d/apps/gyrovue.png" % (s, s) for s in ICON_SIZES}
    return files | sample_files()


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="gyrovue-install-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        install(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.prefix, name)

    def desktop_env(self):
        """An environment whose desktop data is the prefix's and the system's only."""
        home = os.path.join(self.scratch, "home")
        os.makedirs(home, exist_ok=True)
        return {"PATH": self.path("bin") + os.pathsep + os.environ.get("PATH", ""),
                "HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_DATA_DIRS": self.path("share") + os.pathsep + "/usr/share", "LANG": "C"}

    def test_layout(self):
        installed = files_under(self.prefix)
        caches = {f for f in installed if f.startswith(CACHES) and
                  not f.startswith("share/mime/packages/")}
        self.assertEqual(installed - caches, expected_files())
        # The caches were rebuilt: without them the desktop knows nothing of what was installed.
        self.assertIn("share/mime/mime.cache", caches)
        for program in ("gyrovue", "gyrovue-tool") if ARGS.viewer else ("gyrovue-tool",):
            self.assertTrue(os.access(self.path("bin/" + program), os.X_OK), program)
        for name in sample_files():
            sample = name.split("/", 3)[3]
            self.assertTrue(filecmp.cmp(self.path(name),
                                        os.path.join(ARGS.source, "samples", sample),
                                        shallow=False), name)

    def test_the_icon_has_each_size_it_is_installed_as(self):
        for size in ICON_SIZES:
            name = "share/icons/hicolor/%dx%d/apps/gyrovue.png" % (size, size)
            self.assertEqual(png_size(self.path(name)), (size, size), name)
        svg = ElementTree.parse(self.path("share/icons/hicolor/scalable/apps/gyrovue.svg"))
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(svg.getroot().get("viewBox"), "0 0 256 256")

    def test_the_desktop_entry_is_valid(self):
        validate = shutil.which("desktop-file-validate")
        if validate is None:
            self.skipTest("desktop-file-validate is not installed (desktop-file-utils)")
        done = subprocess.run([validate, self.path("share/applications/gyrovue.desktop")],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    def content_type(self, path):
        done = subprocess.run(["gio", "info", "-a", "standard::content-type", path],
                              capture_output=True, text=True, env=self.desktop_env())
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.split("standard::content-type:")[1].strip()

    def test_scenes_are_told_from_other_cfg_files(self):
        if shutil.which("gio") is None:
            self.skipTest("gio is not installed (libglib2.0-bin)")
        files = os.path.join(self.scratch, "files")
        os.makedirs(files, exist_ok=True)

        def write(name, text):
            with open(os.path.join(files, name), "w", encoding="utf-8") as f:
                f.write(text)
            return os.path.join(files, name)

        samples = self.path("share/gyrovue/samples")
        cases = [
            (os.path.join(samples, "gallery/gallery.cfg"), "application/x-gyrovue-scene"),
            (os.path.join(samples, "tutorial/tutorial.cfg"), "application/x-gyrovue-scene"),
            (write("capitals.cfg", "// Capitals\nObjectsTotal 1\nObject room.mdl 0 0 0\n"),
             "application/x-gyrovue-scene"),
            # Another program's settings, and a binary file with the extension.
            (write("settings.cfg", "[window]\nwidth=640\nheight=480\n"), "text/x-cfg"),
            (write("data.cfg", "\0\1\2\3binary"), "text/x-cfg"),
            # The extension decides before the contents do.
            (write("notes.txt", "objectstotal 1\n"), "text/plain"),
        ]
        for path, expected in cases:
            self.assertEqual(self.content_type(path), expected, path)

    def test_the_viewer_is_the_default_for_scenes_only(self):
        if shutil.which("gio") is None:
            self.skipTest("gio is not installed (libglib2.0-bin)")
        if not ARGS.viewer:
            self.skipTest("the viewer is not built")

        def handlers(mime):
            done = subprocess.run(["gio", "mime", mime], capture_output=True, text=True,
                                  env=self.desktop_env())
            self.assertEqual(done.returncode, 0, done.stderr)
            return done.stdout

        first = handlers("application/x-gyrovue-scene").splitlines()[0]
        self.assertTrue(first.startswith("Default application for "), first)
        self.assertTrue(first.endswith(": gyrovue.desktop"), first)
        for other in ("text/x-cfg", "text/plain"):
            self.assertNotIn("gyrovue.desktop", handlers(other), other)

    def test_the_installed_programs_run_the_installed_samples(self):
        tool = self.path("bin/gyrovue-tool")
        out = os.path.join(self.scratch, "out")
        os.makedirs(out, exist_ok=True)
        for sample in SAMPLES:
            scene = self.path("share/gyrovue/samples/%s/%s.cfg" % (sample, sample))
            checked = subprocess.run([tool, "check", scene], capture_output=True, text=True)
            self.assertEqual((checked.returncode, checked.stdout), (0, ""), scene)
            # The same picture as the build's tool draws from the source tree.
            pictures = []
            for program, folder in ((tool, os.path.dirname(scene)),
                                    (ARGS.tool, os.path.join(ARGS.source, "samples", sample))):
                picture = os.path.join(out, "%s-%d.png" % (sample, len(pictures)))
                drawn = subprocess.run([program, "render", os.path.join(folder, sample + ".cfg"),
                                        "-o", picture, "--size", "1"],
                                       capture_output=True, text=True)
                self.assertEqual((drawn.returncode, drawn.stderr), (0, ""), program)
                pictures.append(picture)
            self.assertTrue(filecmp.cmp(pictures[0], pictures[1], shallow=False), sample)
        if ARGS.viewer:
            done = subprocess.run([self.path("bin/gyrovue"), "--version"], capture_output=True,
                                  text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(done.stdout.startswith("gyrovue "), done.stdout)


class Staged(unittest.TestCase):
    """A package build stages the install under DESTDIR: the same files, and none of the
    desktop's caches, which the package's own triggers rebuild on the user's system."""

    def test_a_staged_install_ships_no_caches(self):
        with tempfile.TemporaryDirectory(prefix="gyrovue-stage-") as stage:
            install("/usr", destdir=stage)
            self.assertEqual(files_under(os.path.join(stage, "usr")), expected_files())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--tool", required=True, help="the build's gyrovue-tool")
    parser.add_argument("--viewer", help="the build's gyrovue, when it is built")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)

"""The manual pages against the programs: each page lists the options its program's --help
prints, command by command, and the tool's page gives each command's usage line as the tool
does. The pages must also format without a warning."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None
OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")


def run(argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("%s exited with %d: %s" % (" ".join(argv), done.returncode,
                                                        done.stderr))
    return done.stdout


def plain(roff):
    """A line of roff as it reads: fonts dropped, escapes and macros resolved."""
    text = re.sub(r"\\f[BIRP]", "", roff)
    text = text.replace("\\-", "-").replace("\\(mu", "x").replace("\\&", "")
    text = re.sub(r"^\.(B|I|BR|IR|RB|RI)\s+", "", text)
    return text.strip()


def sections(path):
    """{(section, subsection or None): [lines]} of a page."""
    found = {}
    where = (None, None)
    with open(path, encoding="utf-8") as page:
        for line in page.read().splitlines():
            if line.startswith(".SH "):
                where = (line[4:].strip().strip('"'), None)
            elif line.startswith(".SS "):
                where = (where[0], line[4:].strip())
            else:
                found.setdefault(where, []).append(line)
    return found


def subsections(page, section):
    return [sub for (sh, sub) in page if sh == section and sub is not None]


def tagged_options(lines):
    """The options named in the tags of a list of .TP paragraphs."""
    options = set()
    for i, line in enumerate(lines[:-1]):
        if line.strip() == ".TP":
            options |= set(OPTION.findall(plain(lines[i + 1])))
    return options


def help_options(text):
    """The options of a --help text: those that start its option lines."""
    options = set()
    for line in text.splitlines():
        m = re.match(r"^ {1,4}(-\S.*?)(\s{2,}|$)", line)
        if m:
            options |= set(OPTION.findall(m.group(1)))
    return options


def help_commands(text):
    return [m.group(1) for m in re.finditer(r"^  ([a-z][a-z-]+) {2,}\S", text, re.M)]


class ToolPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = sections(os.path.join(ARGS.man_dir, "gyrovue-tool.1"))
        cls.help = run([ARGS.tool, "--help"])

    def test_it_has_the_commands_of_the_tool_in_its_order(self):
        self.assertEqual(subsections(self.page, "COMMANDS"), help_commands(self.help))

    def test_its_options_are_the_tools(self):
        self.assertEqual(tagged_options(self.page[("OPTIONS", None)]), help_options(self.help))

    def test_each_command_has_its_usage_line_and_its_options(self):
        for command in help_commands(self.help):
            with self.subTest(command=command):
                text = run([ARGS.tool, command, "--help"])
                lines = self.page[("COMMANDS", command)]
                synopsis = next(plain(line) for line in lines if line.strip())
                self.assertEqual("usage: " + synopsis, text.splitlines()[0])
                self.assertEqual(tagged_options(lines), help_options(text))


class ViewerPage(unittest.TestCase):
    def test_its_options_are_the_viewers(self):
        if not ARGS.viewer:
            self.skipTest("the viewer is not built")
        page = sections(os.path.join(ARGS.man_dir, "gyrovue.1"))
        text = run([ARGS.viewer, "--help"])
        self.assertEqual(tagged_options(page[("OPTIONS", None)]), help_options(text))


@unittest.skipIf(shutil.which("groff") is None, "groff is not installed")
class Formatting(unittest.TestCase):
    def test_the_pages_format_without_warnings(self):
        for name in ("gyrovue.1", "gyrovue-tool.1"):
            with self.subTest(page=name):
                done = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8",
                                       os.path.join(ARGS.man_dir, name)],
                                      capture_output=True, text=True)
                self.assertEqual((done.returncode, done.stderr), (0, ""))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--viewer", help="the desktop viewer, when it is built")
    parser.add_argument("--man-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)

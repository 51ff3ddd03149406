#!/usr/bin/env python3
"""cmake --install into a temporary prefix: the programs beside their window modules, a link
to each in bin/, unpack-answers, the pages, the copyright and changelog, one menu entry per tool
with its icon; the installed programs answer --version and --help without a display and find
their pages."""

import configparser
import gzip
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = os.environ["LAB_BUILD_DIR"]
VERSION = os.environ["LAB_PROJECT_VERSION"]
TOOLS = ["server", "check", "mailmark", "mailprep", "rosterpack", "questionpack", "textseal",
         "examlab"]
PAGES = ["exam-day", "exam-day.zh_CN", "screens"] + TOOLS
ICONS = "share/icons/hicolor/scalable/apps"


def no_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.work.name, "usr")
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                                capture_output=True, text=True)
        assert result.returncode == 0, result.stdout + result.stderr

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_tree(self):
        found = []
        for top, dirs, files in os.walk(self.prefix):
            for name in dirs + files:
                found.append(os.path.relpath(os.path.join(top, name), self.prefix))
        expected = ["bin", "libexec", "libexec/examlab", "share", "share/applications", "share/doc",
                    "share/doc/examlab", "share/doc/examlab/README.md", "share/doc/examlab/docs",
                    "share/doc/examlab/copyright", "share/doc/examlab/changelog.gz",
                    "share/lintian", "share/lintian/overrides", "share/lintian/overrides/examlab",
                    "bin/unpack-answers", "share/icons", "share/icons/hicolor",
                    "share/icons/hicolor/scalable", ICONS]
        for tool in TOOLS:
            expected += ["bin/" + tool, "libexec/examlab/" + tool,
                         "libexec/examlab/lib%s_window.so" % tool,
                         "share/applications/examlab-%s.desktop" % tool,
                         "%s/examlab-%s.svg" % (ICONS, tool)]
        expected += ["share/doc/examlab/docs/%s.md" % page for page in PAGES]
        self.assertEqual(sorted(found), sorted(expected))
        for tool in TOOLS:
            link = self.path("bin", tool)
            self.assertTrue(os.path.islink(link))
            self.assertEqual(os.readlink(link), "../libexec/examlab/" + tool)
            self.assertTrue(os.access(self.path("libexec", "examlab", tool), os.X_OK))
        self.assertTrue(os.access(self.path("bin", "unpack-answers"), os.X_OK))

    def test_menu_entries(self):
        for tool in TOOLS:
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(self.path("share", "applications", "examlab-%s.desktop" % tool),
                       encoding="utf-8")
            desktop = entry["Desktop Entry"]
            self.assertEqual(desktop["Type"], "Application")
            self.assertEqual(desktop["Categories"], "Education;")
            self.assertEqual(desktop["Exec"].split()[0], tool)
            self.assertTrue(any("\u4e00" <= c <= "\u9fff" for c in desktop["Name"]), tool)

    def test_menu_entries_carry_icons(self):
        # Every entry in the tree, not only the tools': each names an icon of the hicolor
        # theme by its bare name, and the tree holds it as a scalable SVG.
        entries = sorted(os.listdir(self.path("share", "applications")))
        for tool in TOOLS:
            self.assertIn("examlab-%s.desktop" % tool, entries)
        icons = set()
        for name in entries:
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(self.path("share", "applications", name), encoding="utf-8")
            icon = entry["Desktop Entry"].get("Icon", "")
            self.assertEqual(icon, name[:-len(".desktop")], name)
            svg = ElementTree.parse(self.path(ICONS, icon + ".svg")).getroot()
            self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg", icon)
            self.assertEqual(svg.get("viewBox"), "0 0 48 48", icon)
            self.assertGreater(len(svg), 1, icon)
            icons.add(icon)
        self.assertEqual(sorted(icons), sorted(os.path.splitext(n)[0]
                                               for n in os.listdir(self.path(ICONS))))

    def test_copyright_and_changelog(self):
        with open(self.path("share", "doc", "examlab", "copyright"), encoding="utf-8") as f:
            paragraphs = f.read().split("\n\n")
        self.assertEqual(paragraphs[0].splitlines()[0], "Format: "
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = [p for p in paragraphs if p.startswith("Files:")]
        self.assertEqual(files[0].splitlines()[0], "Files: *")
        self.assertTrue(all("\nCopyright: " in p and "\nLicense: " in p for p in files))
        with gzip.open(self.path("share", "doc", "examlab", "changelog.gz"), "rt",
                       encoding="utf-8") as f:
            first = f.readline()
        self.assertEqual(first.split()[:2], ["examlab", "(%s)" % VERSION])

    def test_installed_programs_answer_without_display(self):
        for tool in TOOLS:
            program = self.path("bin", tool)
            version = subprocess.run([program, "--version"], capture_output=True, text=True,
                                     env=no_display())
            self.assertEqual((version.returncode, version.stdout, version.stderr),
                             (0, "%s %s\n" % (tool, VERSION), ""))
            help_text = subprocess.run([program, "--help"], capture_output=True, text=True,
                                       env=no_display())
            self.assertEqual(help_text.returncode, 0)
            self.assertIn("This tool: %s\n" % self.path("share", "doc", "examlab", "docs",
                                                        tool + ".md"), help_text.stdout)
            window = subprocess.run([program], capture_output=True, text=True, env=no_display(),
                                    cwd=self.work.name)
            self.assertEqual(window.returncode, 1)
            self.assertEqual(len(window.stderr.splitlines()), 1, window.stderr)
            self.assertTrue(window.stderr.startswith(tool + ": no display: "))


if __name__ == "__main__":
    unittest.main()

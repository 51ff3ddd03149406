#!/usr/bin/env python3
"""cmake --install into a temporary prefix: the programs beside their window modules, a link
to each in bin/, unpack-answers, the pages, one menu entry per tool; the installed programs
answer --version and --help without a display and find their pages."""

import configparser
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["LAB_BUILD_DIR"]
VERSION = os.environ["LAB_PROJECT_VERSION"]
TOOLS = ["server", "check", "mailmark", "mailprep", "rosterpack", "questionpack", "textseal",
         "examlab"]
PAGES = ["exam-day", "exam-day.zh_CN", "screens"] + TOOLS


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
        expected = ["bin", "lib", "lib/examlab", "share", "share/applications", "share/doc",
                    "share/doc/examlab", "share/doc/examlab/README.md", "share/doc/examlab/docs",
                    "bin/unpack-answers"]
        for tool in TOOLS:
            expected += ["bin/" + tool, "lib/examlab/" + tool,
                         "lib/examlab/lib%s_window.so" % tool,
                         "share/applications/examlab-%s.desktop" % tool]
        expected += ["share/doc/examlab/docs/%s.md" % page for page in PAGES]
        self.assertEqual(sorted(found), sorted(expected))
        for tool in TOOLS:
            link = self.path("bin", tool)
            self.assertTrue(os.path.islink(link))
            self.assertEqual(os.readlink(link), "../lib/examlab/" + tool)
            self.assertTrue(os.access(self.path("lib", "examlab", tool), os.X_OK))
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

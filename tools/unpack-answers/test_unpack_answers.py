#!/usr/bin/env python3
"""unpack-answers on a folder of examinee archives made here: GBK and UTF-8 names, an archive
that holds its examinee folder, links and ".." names, a broken archive, a folder that exists."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

SCRIPT = os.path.join(os.environ.get("LAB_BIN_DIR", "build/bin"), "unpack-answers")


class RawName(zipfile.ZipInfo):
    """An entry whose name is stored as exactly these bytes, without the UTF-8 flag, as
    Chinese Windows stores GBK names."""

    def __init__(self, raw):
        super().__init__(raw.decode("cp437"))
        self.raw = raw

    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits


def make_zip(path, entries):
    """entries: (name, data); a bytes name is stored raw, a str name as UTF-8 with the flag;
    data None makes a symbolic link, ("link", target)."""
    with open(path, "wb") as file, zipfile.ZipFile(file, "w") as archive:
        for name, data in entries:
            info = RawName(name) if isinstance(name, bytes) else zipfile.ZipInfo(name)
            if isinstance(data, tuple):
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                data = data[1]
            archive.writestr(info, data)


def tree(folder):
    """Every entry below folder as "relative/path" (folders end in "/"), links as "->"."""
    found = []
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                found.append(rel + " ->")
            elif os.path.isdir(path):
                found.append(rel + "/")
            else:
                found.append(rel)
    return sorted(found)


def unpack(archives, exam):
    result = subprocess.run([SCRIPT, archives, exam], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines(), result.stderr


class UnpackAnswers(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.archives = os.path.join(self.work.name, "archives")
        self.exam = os.path.join(self.work.name, "exam")
        self.outside = os.path.join(self.work.name, "outside")
        for folder in (self.archives, self.exam, self.outside):
            os.mkdir(folder)

    def tearDown(self):
        self.work.cleanup()

    def archive(self, name):
        return os.path.join(self.archives, name)

    def test_folder_of_archives(self):
        gbk = lambda text: text.encode("gbk")
        make_zip(self.archive("010001张伟.zip"),
                 [(gbk("answer.tmp"), b"1\r\n"), (gbk("网页/计算机基础知识.htm"), b"<html>"),
                  (gbk("图片/风景.bmp"), b"BM")])
        make_zip(self.archive("010002李娜.zip"),
                 [("answer.tmp", b"2\r\n"), ("网页/因特网的起源.htm", b"<html>")])
        # Made on Linux: UTF-8 names without the flag.
        make_zip(self.archive("010003王芳.ZIP"), [("答案.txt".encode("utf-8"), b"3")])
        # The examinee zipped the folder itself.
        make_zip(self.archive("010004赵六.zip"),
                 [(gbk("010004赵六/answer.tmp"), b"4\r\n"), (gbk("010004赵六/邮件/a.eml"), b"m")])
        make_zip(self.archive("010005孙七.zip"),
                 [("../escaped.txt", b"x"), ("a/../../escaped2.txt", b"x"), ("/abs.txt", b"x"),
                  ("passwd", ("link", "/etc/passwd")), ("up", ("link", "..")),
                  ("out", ("link", self.outside)), ("out/planted.txt", b"x"),
                  ("answer.tmp", b"5\r\n")])
        with open(self.archive("010006周八.zip"), "wb") as broken:
            broken.write(b"PK\x03\x04" + b"\x00broken" * 20)
        os.makedirs(os.path.join(self.exam, "result", "010007吴九"))
        make_zip(self.archive("010007吴九.zip"), [("answer.tmp", b"7")])
        # The archive's own name in GBK bytes, as copied from a Windows share.
        make_zip(os.path.join(os.fsencode(self.archives), "010008陈明.zip".encode("gbk")),
                 [("answer.tmp", b"8")])
        with open(self.archive("notes.txt"), "w") as other:
            other.write("not an archive")

        code, lines, err = unpack(self.archives, self.exam)
        self.assertEqual(code, 1, err)
        self.assertEqual(err, "")
        self.assertEqual(len(lines), 9, lines)
        self.assertEqual(lines[-1], "6 archives unpacked, 2 failed")
        by_archive = {line.split(": ", 1)[0]: line for line in lines[:-1]}
        self.assertEqual(by_archive["010001张伟.zip"], "010001张伟.zip: 3 files -> result/010001张伟/")
        self.assertEqual(by_archive["010003王芳.ZIP"], "010003王芳.ZIP: 1 files -> result/010003王芳/")
        self.assertIn("dropped link passwd", by_archive["010005孙七.zip"])
        self.assertIn("dropped link up", by_archive["010005孙七.zip"])
        self.assertIn("dropped link out", by_archive["010005孙七.zip"])
        self.assertTrue(by_archive["010006周八.zip"].startswith("010006周八.zip: FAILED: "))
        self.assertEqual(by_archive["010007吴九.zip"],
                         "010007吴九.zip: FAILED: result/010007吴九/ exists already; "
                         "move it away to unpack this archive again")

        result = os.path.join(self.exam, "result")
        self.assertEqual(tree(result), sorted([
            "010001张伟/", "010001张伟/answer.tmp", "010001张伟/网页/",
            "010001张伟/网页/计算机基础知识.htm", "010001张伟/图片/", "010001张伟/图片/风景.bmp",
            "010002李娜/", "010002李娜/answer.tmp", "010002李娜/网页/",
            "010002李娜/网页/因特网的起源.htm",
            "010003王芳/", "010003王芳/答案.txt",
            "010004赵六/", "010004赵六/answer.tmp", "010004赵六/邮件/", "010004赵六/邮件/a.eml",
            "010005孙七/", "010005孙七/__Parent__/", "010005孙七/__Parent__/escaped.txt",
            "010005孙七/__Parent__/escaped2.txt", "010005孙七/abs.txt", "010005孙七/answer.tmp",
            "010005孙七/out/", "010005孙七/out/planted.txt",
            "010007吴九/",
            "010008陈明/", "010008陈明/answer.tmp",
        ]))
        # Nothing landed outside the examinee folders, the folder that was there is untouched.
        self.assertEqual(os.listdir(self.outside), [])
        self.assertEqual(sorted(os.listdir(self.work.name)), ["archives", "exam", "outside"])
        self.assertEqual(os.listdir(os.path.join(self.exam)), ["result"])
        with open(os.path.join(result, "010001张伟", "answer.tmp"), "rb") as answer:
            self.assertEqual(answer.read(), b"1\r\n")
        mode = stat.S_IMODE(os.stat(os.path.join(result, "010002李娜")).st_mode)
        self.assertEqual(mode & 0o055, 0o055 & ~current_umask())

    def test_all_good_exits_zero(self):
        make_zip(self.archive("010001张伟.zip"), [("answer.tmp", b"1")])
        code, lines, err = unpack(self.archives, self.exam)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(lines, ["010001张伟.zip: 1 files -> result/010001张伟/",
                                 "1 archives unpacked, 0 failed"])

    @unittest.skipUnless(shutil.which("7z"), "no 7z packer (p7zip-full) to make a .7z")
    def test_7z_archive_with_a_link(self):
        source = os.path.join(self.work.name, "src")
        os.makedirs(os.path.join(source, "网页"))
        with open(os.path.join(source, "answer.tmp"), "wb") as answer:
            answer.write(b"1\r\n")
        with open(os.path.join(source, "网页", "因特网的起源.htm"), "wb") as page:
            page.write(b"<html>")
        os.symlink(self.outside, os.path.join(source, "out"))
        subprocess.run(["7z", "a", "-snl", self.archive("010001张伟.7z"), "."], cwd=source,
                       check=True, capture_output=True)
        code, lines, err = unpack(self.archives, self.exam)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(lines, ["010001张伟.7z: 2 files -> result/010001张伟/; dropped link out",
                                 "1 archives unpacked, 0 failed"])
        self.assertEqual(tree(os.path.join(self.exam, "result")), [
            "010001张伟/", "010001张伟/answer.tmp", "010001张伟/网页/",
            "010001张伟/网页/因特网的起源.htm"])

    def test_bad_command_lines(self):
        for args, line in [([], "unpack-answers: usage: unpack-answers ARCHIVES_DIR EXAM_DIR "
                                "(see --help)"),
                           ([os.path.join(self.work.name, "none"), self.exam],
                            "unpack-answers: Path not found: "
                            + os.path.join(self.work.name, "none"))]:
            result = subprocess.run([SCRIPT] + args, capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.splitlines(), [line])
        self.assertEqual(os.listdir(self.exam), [])


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main()

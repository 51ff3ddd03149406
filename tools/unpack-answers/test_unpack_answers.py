#!/usr/bin/env python3
"""unpack-answers on a folder of examinee archives made here: GBK and UTF-8 names, an archive
that holds its examinee folder, links and ".." names, a broken archive, a folder that exists,
hostile names and entries, a full disk."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import types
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


def unpack(archives, exam, wrapper=()):
    result = subprocess.run(list(wrapper) + [SCRIPT, archives, exam], capture_output=True,
                            text=True)
    return result.returncode, result.stdout.splitlines(), result.stderr


def script_module():
    """The script loaded as a module, for its helpers."""
    module = types.ModuleType("unpack_answers")
    module.__file__ = SCRIPT
    with open(SCRIPT, encoding="utf-8") as source:
        exec(compile(source.read(), SCRIPT, "exec"), module.__dict__)
    return module


def can_mount_in_namespace():
    """True when this user may mount a small tmpfs in a namespace of its own."""
    probe = subprocess.run(["unshare", "-r", "-m", "sh", "-c", "mount -t tmpfs none /mnt"],
                           capture_output=True) if shutil.which("unshare") else None
    return probe is not None and probe.returncode == 0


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

    def test_one_hostile_archive_costs_only_its_own_line(self):
        make_zip(self.archive("010001张伟.zip"), [("answer.tmp", b"1")])
        make_zip(self.archive("010002李娜.zip"), [("d/" * 1100 + "x", b"x")])
        make_zip(self.archive("010003王芳.zip"), [("d/" * 64 + "x", b"x")])
        make_zip(self.archive("010004赵六.zip"), [("d/" * 65 + "x", b"x")])
        os.mkdir(self.archive("010005folder.zip"))
        os.mkfifo(self.archive("010006pipe.ZIP"))
        make_zip(self.archive("010007孙七.zip"), [("answer.tmp", b"7")])
        code, lines, err = unpack(self.archives, self.exam)
        self.assertEqual((code, err), (1, ""))
        self.assertEqual(lines, [
            "010001张伟.zip: 1 files -> result/010001张伟/",
            "010002李娜.zip: FAILED: an entry is nested 1100 folders deep (at most 64): d/...",
            "010003王芳.zip: 1 files -> result/010003王芳/",
            "010004赵六.zip: FAILED: an entry is nested 65 folders deep (at most 64): d/...",
            "010005folder.zip: FAILED: a folder, not an archive file",
            "010006pipe.ZIP: FAILED: a pipe, not an archive file",
            "010007孙七.zip: 1 files -> result/010007孙七/",
            "3 archives unpacked, 4 failed"])
        # No staging folder is left, and nothing of the refused archives.
        self.assertEqual(sorted(os.listdir(os.path.join(self.exam, "result"))),
                         ["010001张伟", "010003王芳", "010007孙七"])

    def test_names_keep_their_bytes_and_stay_on_one_line(self):
        archives, exam = os.fsencode(self.archives), os.fsencode(self.exam)
        rows = [  # archive name, its line's name, the folder made
            (b"010021a\nb.zip", "010021a\\nb.zip", b"010021a\\nb"),
            (b"010022\tc\x7f.zip", "010022\\tc\\x7f.zip", b"010022\\tc\\x7f"),
            (b"010026\xff\xfe.zip", "010026\\xff\\xfe.zip", b"010026\xff\xfe"),
            (b"010026\xff\xfd.zip", "010026\\xff\\xfd.zip", b"010026\xff\xfd"),
            ("010027陈明.zip".encode("gbk"), "010027陈明.zip", "010027陈明".encode()),
        ]
        for name, _, _ in rows:
            make_zip(os.path.join(archives, name), [("answer.tmp", name)])
        make_zip(self.archive("010028周八.zip"), [("a\nb", ("link", "x"))])
        code, lines, err = unpack(self.archives, self.exam)
        self.assertEqual((code, err), (0, ""))
        expected = {shown: "%s: 1 files -> result/%s/" % (shown, shown[:-4])
                    for _, shown, _ in rows}
        self.assertEqual(len(lines), 7, lines)
        for line in lines[:-1]:
            self.assertNotIn("\r", line)
        by_archive = {line.split(": ", 1)[0]: line for line in lines[:-1]}
        for shown in expected:
            self.assertEqual(by_archive[shown], expected[shown])
        self.assertEqual(by_archive["010028周八.zip"],
                         "010028周八.zip: 0 files -> result/010028周八/; dropped link a\\nb")
        self.assertEqual(lines[-1], "6 archives unpacked, 0 failed")
        result = os.path.join(exam, b"result")
        self.assertEqual(sorted(os.listdir(result)),
                         sorted([folder for _, _, folder in rows] + ["010028周八".encode()]))
        for name, _, folder in rows:
            with open(os.path.join(result, folder, b"answer.tmp"), "rb") as answer:
                self.assertEqual(answer.read(), name)

    @unittest.skipUnless(can_mount_in_namespace(), "no mount namespace for a small disk")
    def test_full_disk_says_so_and_the_next_archive_goes_on(self):
        with zipfile.ZipFile(self.archive("010001bomb.zip"), "w", zipfile.ZIP_DEFLATED) as bomb:
            bomb.writestr("answer.tmp", b"\0" * (8 << 20))
        make_zip(self.archive("010002small.zip"), [("answer.tmp", b"2")])
        mount = "mount -t tmpfs -o size=2m none \"$1\" && shift && exec \"$@\""
        code, lines, err = unpack(self.archives, self.exam,
                                  ["unshare", "-r", "-m", "sh", "-c", mount, "sh", self.exam])
        self.assertEqual((code, err), (1, ""))
        self.assertEqual(lines, ["010001bomb.zip: FAILED: No space left on device",
                                 "010002small.zip: 1 files -> result/010002small/",
                                 "1 archives unpacked, 1 failed"])

    def test_staging_of_any_depth_is_removed(self):
        module = script_module()
        staging = os.path.join(self.exam, ".unpack-deep")
        os.mkdir(staging)
        fd = os.open(staging, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(1100):  # deeper than a path may be written: made relative to its parent
            os.mkdir("dd", dir_fd=fd)
            with open(os.open("f", os.O_WRONLY | os.O_CREAT, dir_fd=fd), "wb") as file:
                file.write(b"x")
            inner = os.open("dd", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
        os.symlink(self.outside, "out", dir_fd=fd)
        os.close(fd)
        with open(os.path.join(self.outside, "kept"), "w") as kept:
            kept.write("x")
        module.remove_tree(staging)
        self.assertEqual(os.listdir(self.exam), [])
        self.assertEqual(os.listdir(self.outside), ["kept"])

    def test_linked_result_folder_refused(self):
        make_zip(self.archive("010001张伟.zip"), [("answer.tmp", b"1")])
        os.symlink(self.outside, os.path.join(self.exam, "result"))
        code, lines, err = unpack(self.archives, self.exam)
        self.assertEqual((code, lines), (1, []))
        self.assertEqual(err.splitlines(), [
            "unpack-answers: Path/File access error: %s (a symbolic link, not followed)"
            % os.path.join(self.exam, "result")])
        self.assertEqual(os.listdir(self.outside), [])

    def test_bad_command_lines(self):
        for args, line in [([], "unpack-answers: usage: unpack-answers ARCHIVES_DIR EXAM_DIR "
                                "(see --help)"),
                           ([os.path.join(self.work.name, "none"), self.exam],
                            "unpack-answers: Path not found: "
                            + os.path.join(self.work.name, "none")),
                           # The two folders swapped: no archive where the archives should be.
                           ([self.exam, self.archives],
                            "unpack-answers: No archive (.rar, .zip, .7z) found in " + self.exam)]:
            result = subprocess.run([SCRIPT] + args, capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, "")
            self.assertEqual(result.stderr.splitlines(), [line])
        self.assertEqual(os.listdir(self.exam), [])
        self.assertEqual(os.listdir(self.archives), [])


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main()

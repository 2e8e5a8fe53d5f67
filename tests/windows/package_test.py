#!/usr/bin/env python3
"""The Windows package as a user meets it: tools/package-windows writes a
zip of one folder with the three programs (the very files the tests ran),
the compact book, the shipped endgame tables with their manifest, VMZ.cfg
and the instructions, text in Windows line ends. Unpacked into a folder
whose path holds a blank, the engine starts there with the shipped
settings, expands the book and plays from it, the tables match their
manifest and are found through the shipped settings, and a table built
again as the instructions say comes out the same."""
import os
import re
import subprocess
import sys
import unittest
import zipfile

from engine_process import (BIN_DIR, SOURCE_DIR, EngineProcess, WorkFolder, program_text,
                            run_program)

PACKAGER = os.path.join(SOURCE_DIR, "tools", "package-windows")
PROGRAMS = ["vellamordaine.exe", "morvexil.dll", "vmztool.exe"]
TABLES = sorted(n for n in os.listdir(os.path.join(SOURCE_DIR, "tables"))
                if n.endswith(".ztv") or n == "MANIFEST.sha256")
CONTENTS = sorted(["Vellamordaine/" + n for n in PROGRAMS + ["VMZ_book.zbin", "VMZ.cfg", "README.txt"]] +
                  ["Vellamordaine/ZTV/" + n for n in TABLES])
SIZE_LIMIT = 10 << 20  # KRPKR.ztv alone is 5.4 MB


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = WorkFolder(prefix="vmz-package-")
        cls.zip = cls.work.file("package.zip")
        proc = subprocess.run([sys.executable, PACKAGER, "--bin", BIN_DIR, "--out", cls.zip],
                              capture_output=True, text=True, timeout=120)
        if proc.returncode != 0:
            raise RuntimeError("package-windows: %s%s" % (proc.stdout, proc.stderr))
        cls.folder = cls.work.file("Chess Engines")
        with zipfile.ZipFile(cls.zip) as z:
            z.extractall(cls.folder)
        cls.engine_folder = os.path.join(cls.folder, "Vellamordaine")
        sys.stderr.write("package: %d bytes\n" % os.path.getsize(cls.zip))

    @classmethod
    def tearDownClass(cls):
        cls.work.close()

    def test_contents(self):
        with zipfile.ZipFile(self.zip) as z:
            self.assertEqual(sorted(z.namelist()), CONTENTS)
            for program in PROGRAMS:
                with open(os.path.join(BIN_DIR, program), "rb") as f:
                    self.assertEqual(z.read("Vellamordaine/" + program), f.read(), program)
            with open(os.path.join(SOURCE_DIR, "book", "VMZ_book.zbin"), "rb") as f:
                self.assertEqual(z.read("Vellamordaine/VMZ_book.zbin"), f.read())
            self.assertEqual(len(TABLES), 38)  # 35 tables of 3 and 4 men, 2 of 5, the manifest
            for table in TABLES:
                with open(os.path.join(SOURCE_DIR, "tables", table), "rb") as f:
                    self.assertEqual(z.read("Vellamordaine/ZTV/" + table), f.read(), table)
            for text in ("VMZ.cfg", "README.txt"):
                data = z.read("Vellamordaine/" + text)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), text)
            readme = z.read("Vellamordaine/README.txt").decode()
            for needed in ("-fcp", "-fd", "--uci", "vmztool ztv-build --all 4 --out ZTV", "ZTV_DIR"):
                self.assertIn(needed, readme)
            self.assertNotIn("@VERSION@", readme)
        self.assertLess(os.path.getsize(self.zip), SIZE_LIMIT)

    def test_unpacked_engine_plays_from_the_book_and_finds_the_tables(self):
        run = lambda *args: run_program([os.path.join(self.engine_folder, "vmztool.exe"), *args],
                                        cwd=self.engine_folder, timeout=300)
        checked = run("ztv-check", "ZTV")
        self.assertEqual(checked.returncode, 0, program_text(checked.stdout + checked.stderr))
        # vmztool probe reads ZTV_DIR from the shipped VMZ.cfg.
        probe = run("probe", "8/8/8/3k4/8/8/8/KR6 w - -")
        self.assertEqual(program_text(probe.stdout).strip().splitlines()[-1], "1")
        with open(os.path.join(self.engine_folder, "ZTV", "KRK.ztv"), "rb") as f:
            shipped = f.read()
        built = run("ztv-build", "KRK", "--out", "ZTV")
        self.assertEqual(built.returncode, 0, program_text(built.stderr))
        with open(os.path.join(self.engine_folder, "ZTV", "KRK.ztv"), "rb") as f:
            self.assertEqual(f.read(), shipped)

        e = EngineProcess(self.engine_folder, program=os.path.join(self.engine_folder, "vellamordaine.exe"))
        try:
            e.send("xboard", "protover 2")
            e.expect("feature done=1", timeout=60)
            e.send("new", "go")
            e.expect(re.compile(r"^ 0 0 0 0 \("))  # the list of book moves
            e.expect(re.compile(r"^My move is: "))
            e.send("quit")
            self.assertEqual(e.finish(), 0)
        finally:
            e.close()
        self.assertTrue(any("Expanding compact book" in line for line in e.lines), e.lines[:12])
        self.assertEqual(os.path.getsize(os.path.join(self.engine_folder, "VMZ_book.bin")), 20 * 4072)


if __name__ == "__main__":
    unittest.main()

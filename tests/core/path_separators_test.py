#!/usr/bin/env python3
"""File and folder names may be written with '/' or '\\' wherever the
programs take them (VMZ.cfg, the command line, vmztool's --dir), on every
system: configurations move between Windows and the rest."""
import os
import unittest

from engine_process import ENGINE, WorkFolder, program_text, run_program, run_tool

KQK = "8/8/8/8/8/2k5/8/KQ6 w - -"


def backslashed(path):
    return path.replace("/", "\\")


class Separators(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder(prefix="vmz-separators-")
        built = run_tool("ztv-build", "KQK", "--out", os.path.join("tables", "3men"), cwd=cls.folder.path)
        if built.returncode != 0:
            raise RuntimeError("ztv-build KQK: %s" % built.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.folder.close()

    def test_table_folders_in_the_configuration(self):
        absolute = self.folder.file("tables/3men")
        for directory in ("tables/3men", "tables\\3men", "tables\\3men\\", ".\\tables/3men/",
                          "missing;tables\\3men", backslashed(absolute), absolute):
            with self.subTest(directory=directory):
                self.folder.write("VMZ.cfg", "ZTV_DIR %s\nUSE_LOGFILE 2\nHASH_SIZE_EXPONENT 12\n" % directory)
                self.folder.empty_book()
                proc = run_program([ENGINE], cwd=self.folder.path, input=b"quit\n", timeout=60)
                self.assertEqual(proc.returncode, 0)
                self.assertIn("Endgame tables: up to 3 men", self.folder.read("VMZ.log"))

    def test_table_folder_of_a_probe(self):
        for directory in ("tables/3men", "tables\\3men", backslashed(self.folder.file("tables/3men"))):
            with self.subTest(directory=directory):
                out = run_tool("probe", "--dir", directory, KQK, cwd=self.folder.path).stdout
                self.assertEqual(out.strip().splitlines()[-1], "1", out)

    def test_file_names_on_the_command_line(self):
        with WorkFolder(prefix="vmz-separators-files-") as f:
            os.mkdir(f.file("sub"))
            f.write("sub/suite.epd", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#;\n")
            f.write("sub/games.pgn", ('[Event "t"]\n[Site "s"]\n[White "a"]\n[Black "b"]\n[Result "1-0"]\n\n'
                                      "1. e4 e5 2. Nf3 Nc6 1-0\n\n") * 3)
            for name in ("sub/suite.epd", "sub\\suite.epd"):
                with self.subTest(name=name):
                    proc = run_program([ENGINE, "epd", name, "n5"], cwd=f.path, timeout=60)
                    self.assertIn("Total: 1/1", program_text(proc.stdout))
            for name in ("sub/games.pgn", "sub\\games.pgn"):
                with self.subTest(name=name):
                    if os.path.exists(f.file("VMZ_book.bin")):
                        os.remove(f.file("VMZ_book.bin"))
                    proc = run_program([ENGINE, "book", name], cwd=f.path, timeout=60)
                    self.assertEqual(proc.returncode, 0)
                    self.assertEqual(os.path.getsize(f.file("VMZ_book.bin")), 4 * 20)


if __name__ == "__main__":
    unittest.main()

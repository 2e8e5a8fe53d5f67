#!/usr/bin/env python3
"""vmztool ztv-build and ztv-verify driven as a user would: the 3-man
tables are built into a fresh folder and each one verified through the
library with no mismatch; bad arguments and damaged files get a clear
message and a failing exit status."""
import os
import re
import unittest

from engine_process import ENGINE, WorkFolder, native_separators, run_program, run_tool

FOLDER = None  # the 3-man tables, built once
BUILT = None   # what ztv-build --all 3 printed


def setUpModule():
    global FOLDER, BUILT
    FOLDER = WorkFolder(prefix="vmz-ztv-tools-")
    BUILT = run_tool("ztv-build", "--all", "3", "--out", FOLDER.path, timeout=600)


def tearDownModule():
    FOLDER.close()


class Tables(unittest.TestCase):
    def test_every_3_man_table_is_built_and_verifies(self):
        self.assertEqual(BUILT.returncode, 0, f"ztv-build --all 3 failed: {BUILT.stderr}")
        for material in ["KQK", "KRK", "KBK", "KNK", "KPK"]:
            with self.subTest(material=material):
                self.assertRegex(BUILT.stdout, re.compile(rf"^{material}: \d+ positions", re.M))
                path = FOLDER.file(material + ".ztv")
                self.assertTrue(os.path.isfile(path), f"{path} not written")
                verified = run_tool("ztv-verify", path, timeout=600)
                last = verified.stdout.strip().splitlines()[-1] if verified.stdout.strip() else ""
                m = re.fullmatch(r"(\d+) positions checked, (\d+) mismatches", last)
                self.assertTrue(m is not None and int(m.group(1)) > 300000 and m.group(2) == "0"
                                and verified.returncode == 0,
                                f"ztv-verify {material}: last line '{last}', status {verified.returncode}")

    def test_win_draw_loss_counts(self):
        # Per side to move: KQK and KRK have no draws with White to move,
        # KBK and KNK nothing but draws.
        for material, counts in [("KQK", "white to move: 18492 wins, 0 draws, 0 losses"),
                                 ("KRK", "white to move: 22400 wins, 0 draws, 0 losses"),
                                 ("KBK", "black to move: 0 wins, 28644 draws, 0 losses")]:
            with self.subTest(material=material):
                section = BUILT.stdout.split(material + ":", 1)[-1]
                self.assertIn(counts, section)

    def test_missing_leaves_existing_files_alone(self):
        kqk = FOLDER.file("KQK.ztv")
        before = os.stat(kqk).st_mtime_ns
        again = run_tool("ztv-build", "KQK", "--missing", "--out", FOLDER.path, timeout=600)
        self.assertEqual(again.returncode, 0)
        self.assertEqual(os.stat(kqk).st_mtime_ns, before, "--missing rebuilt an existing table")

    def test_engine_reports_how_many_men_its_tables_reach(self):
        # The engine started with these tables and one 4-man table says so
        # in its log at level 2.
        with WorkFolder(prefix="vmz-ztv-4man-") as tables:
            for name in ("KQK.ztv", "KRK.ztv"):
                os.symlink(FOLDER.file(name), tables.file(name))
            knkn = run_tool("ztv-build", "KNKN", "--out", tables.path, timeout=600)
            self.assertTrue(knkn.returncode == 0 and os.path.isfile(tables.file("KNKN.ztv")),
                            f"ztv-build KNKN: {knkn.stderr}")
            with WorkFolder(prefix="vmz-ztv-home-") as home:
                home.write("VMZ.cfg", f"USE_LOGFILE 2\nZTV_DIR {tables.path}\nHASH_SIZE_EXPONENT 12\n")
                home.empty_book()
                engine = run_program([ENGINE], input=b"quit\n", cwd=home.path, timeout=60, text=True)
                log = home.read("VMZ.log") or ""
                self.assertEqual(engine.returncode, 0)
                self.assertIn(f"Endgame tables: up to 4 men ({native_separators(tables.path)}", log,
                              log[:300])


class TableCheck(unittest.TestCase):
    def test_moves_are_held_against_the_tables(self):
        # A queen left to be taken spoils a win; a won game counts as
        # converted.
        with WorkFolder(prefix="vmz-table-check-") as games:
            games.write("games.pgn",
                        '[White "Us v1"]\n[Black "Them"]\n[Result "1/2-1/2"]\n'
                        '[FEN "8/8/8/8/8/2k5/8/KQ6 w - - 0 1"]\n[SetUp "1"]\n\n'
                        '1. Qb4+ {+5.00/3 0.1s} Kxb4 {draw} 1/2-1/2\n\n'
                        '[White "Them"]\n[Black "Us v1"]\n[Result "0-1"]\n'
                        '[FEN "8/8/8/8/8/2K5/8/kq6 b - - 0 1"]\n[SetUp "1"]\n\n'
                        '1... Qb2+ 2. Kd3 Qb3+ 3. Ke4 Kb2 {x} 4. Kd4 0-1\n')
            check = run_tool("table-check", games.file("games.pgn"), "--player", "Us", "--dir",
                             FOLDER.path)
            lines = check.stdout.strip().splitlines()
            self.assertEqual(check.returncode, 1, check.stdout)
            self.assertTrue(any("spoilt a win into a draw with Qb4+ at ply 1" in l for l in lines),
                            check.stdout)
            self.assertEqual(lines[-1], "2 games of Us, 4 table positions where it moved, 1 spoilt, "
                                        "1 of 2 table wins converted")
            check = run_tool("table-check", games.file("games.pgn"), "--player", "Them", "--dir",
                             FOLDER.path)
            self.assertEqual(check.returncode, 0, check.stdout)
            self.assertIn(" 0 spoilt, 0 of 0 table wins", check.stdout.strip().splitlines()[-1])


class BadInput(unittest.TestCase):
    def test_damaged_and_missing_files(self):
        with WorkFolder(prefix="vmz-ztv-bad-") as bad:
            bad.write("junk.ztv", b"not a table at all")
            result = run_tool("ztv-verify", bad.file("junk.ztv"))
            self.assertEqual(result.returncode, 1)
            self.assertIn("not a ZTV file", result.stderr)
            with open(FOLDER.file("KQK.ztv"), "rb") as f:
                bad.write("short.ztv", f.read(30))
            result = run_tool("ztv-verify", bad.file("short.ztv"))
            self.assertEqual(result.returncode, 1)
            self.assertIn("past the end", result.stderr)
            result = run_tool("ztv-verify", bad.file("absent.ztv"))
            self.assertEqual(result.returncode, 1)
            self.assertIn("cannot open", result.stderr)

    def test_bad_arguments(self):
        for args, text in [(["KXK"], "unknown man"), (["QK"], "must start with K"),
                           (["KQ"], "needs a king"), (["KQRBKN"], "3 or 4 men"),
                           (["--all", "7"], "--all takes"), ([], "usage")]:
            with self.subTest(args=args):
                result = run_tool("ztv-build", *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(text, result.stderr)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""vmztool ztv-build and ztv-verify driven as a user would: the 3-man
tables are built into a fresh folder and each one verified through the
library with no mismatch; bad arguments and damaged files get a clear
message and a failing exit status. The folder's MANIFEST.sha256 finds a
missing, truncated or altered table (ztv-check), which ztv-build --missing
builds again and ztv-copy never copies; the engine's log names every table
the library left out."""
import hashlib
import os
import re
import shutil
import unittest

from engine_process import (ENGINE, WorkFolder, engine_table_log, native_separators, run_program,
                            run_tool)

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

    def test_a_table_searching_into_a_rebuilt_one_is_built_again(self):
        # KPK's probes search its promotions into KQK: with KQK built again
        # as a plain table (other bytes), KPK is built again too and the
        # folder verifies; the same KQK built once more changes nothing.
        with WorkFolder(prefix="vmz-ztv-parents-") as tables:
            for name in THREE_MEN + ["MANIFEST.sha256"]:
                shutil.copy(FOLDER.file(name), tables.file(name))
            plain = run_tool("ztv-build", "KQK", "--plain", "--out", tables.path, timeout=600)
            self.assertEqual(plain.returncode, 0, plain.stderr)
            self.assertIn("KPK: searches into KQK, which came out different; building it again",
                          plain.stdout)
            self.assertNotEqual(read_bytes(tables.file("KPK.ztv")), read_bytes(FOLDER.file("KPK.ztv")))
            self.assertEqual(tables.read("MANIFEST.sha256"), sha256_manifest(tables.path, THREE_MEN))
            verified = run_tool("ztv-verify", tables.file("KPK.ztv"), tables.file("KQK.ztv"),
                                timeout=600)
            self.assertEqual(verified.returncode, 0, verified.stdout[-300:])
            again = run_tool("ztv-build", "KQK", "--plain", "--out", tables.path, timeout=600)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertNotIn("KPK", again.stdout)

    def test_engine_reports_how_many_men_its_tables_reach(self):
        # The engine started with these tables and one 4-man table says so
        # in its log at level 2.
        with WorkFolder(prefix="vmz-ztv-4man-") as tables:
            for name in ("KQK.ztv", "KRK.ztv"):
                os.symlink(FOLDER.file(name), tables.file(name))
            knkn = run_tool("ztv-build", "KNKN", "--out", tables.path, timeout=600)
            self.assertTrue(knkn.returncode == 0 and os.path.isfile(tables.file("KNKN.ztv")),
                            f"ztv-build KNKN: {knkn.stderr}")
            status, log = engine_table_log(tables.path)
            self.assertEqual(status, 0)
            self.assertIn(f"Endgame tables: up to 4 men ({native_separators(tables.path)}", log,
                          log[:300])


def sha256_manifest(folder, names):
    """The manifest sha256sum would write for these files."""
    lines = []
    for name in sorted(names):
        digest = hashlib.sha256(read_bytes(os.path.join(folder, name))).hexdigest()
        lines.append("%s  %s\n" % (digest, name))
    return "".join(lines)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def damage(folder, name, how):
    path = os.path.join(folder, name)
    data = read_bytes(path)
    if how == "missing":
        os.remove(path)
    elif how == "truncated":
        write_bytes(path, data[:len(data) // 2])
    elif how == "two flipped bytes":
        data = bytearray(data)
        for at in (len(data) // 3, len(data) - 5):
            data[at] ^= 0x41
        write_bytes(path, bytes(data))


THREE_MEN = ["KBK.ztv", "KNK.ztv", "KPK.ztv", "KQK.ztv", "KRK.ztv"]


class Manifest(unittest.TestCase):
    def test_build_writes_sha256sums_manifest(self):
        self.assertEqual(FOLDER.read("MANIFEST.sha256"), sha256_manifest(FOLDER.path, THREE_MEN))
        self.assertRegex(BUILT.stdout, re.compile(r"^KQK: \d+ positions .*, [\d.]+ s, 4 tables left$", re.M))
        self.assertRegex(BUILT.stdout, re.compile(r"^KPK: \d+ positions .*, 0 tables left$", re.M))
        check = run_tool("ztv-check", FOLDER.path)
        self.assertEqual((check.returncode, check.stdout.strip().splitlines()[-1]),
                         (0, "5 files checked, 5 intact, 0 missing, altered or not listed"))

    def test_damaged_tables_are_found_and_built_again(self):
        with WorkFolder(prefix="vmz-ztv-manifest-") as tables:
            for name in THREE_MEN + ["MANIFEST.sha256"]:
                shutil.copy(FOLDER.file(name), tables.file(name))
            damage(tables.path, "KRK.ztv", "truncated")
            damage(tables.path, "KBK.ztv", "two flipped bytes")
            damage(tables.path, "KNK.ztv", "missing")
            shutil.copy(FOLDER.file("KQK.ztv"), tables.file("extra.ztv"))
            check = run_tool("ztv-check", tables.path)
            self.assertEqual(check.returncode, 1)
            self.assertEqual(check.stdout.splitlines(), [
                "KBK.ztv: altered (its checksum differs from MANIFEST.sha256)",
                "KNK.ztv: missing",
                "KRK.ztv: altered (its checksum differs from MANIFEST.sha256)",
                "extra.ztv: not listed in MANIFEST.sha256",
                "6 files checked, 2 intact, 4 missing, altered or not listed"])
            kqk = os.stat(tables.file("KQK.ztv")).st_mtime_ns
            again = run_tool("ztv-build", "--all", "3", "--missing", "--out", tables.path, timeout=600)
            self.assertEqual(again.returncode, 0, again.stderr)
            built = [l.split(":")[0] for l in again.stdout.splitlines() if " positions " in l]
            self.assertEqual(sorted(built), ["KBK", "KNK", "KRK"])
            self.assertIn("building 3 tables into", again.stdout)
            self.assertEqual(os.stat(tables.file("KQK.ztv")).st_mtime_ns, kqk)
            for name in THREE_MEN:
                self.assertEqual(read_bytes(tables.file(name)), read_bytes(FOLDER.file(name)), name)
            self.assertEqual(tables.read("MANIFEST.sha256"), sha256_manifest(FOLDER.path, THREE_MEN))

    def test_copy_takes_only_intact_tables(self):
        with WorkFolder(prefix="vmz-ztv-shipped-") as shipped, WorkFolder(prefix="vmz-ztv-run-") as run:
            for name in THREE_MEN + ["MANIFEST.sha256"]:
                shutil.copy(FOLDER.file(name), shipped.file(name))
            damage(shipped.path, "KRK.ztv", "two flipped bytes")
            shutil.copy(FOLDER.file("KQK.ztv"), run.file("KQK.ztv"))  # already there, unlisted
            copy = run_tool("ztv-copy", shipped.path, run.path)
            self.assertEqual(copy.returncode, 1)
            self.assertIn("KRK.ztv: not copied, it does not match", copy.stdout)
            self.assertIn("3 tables copied from", copy.stdout)
            self.assertFalse(os.path.exists(run.file("KRK.ztv")))
            self.assertEqual(run.read("MANIFEST.sha256"),
                             sha256_manifest(FOLDER.path, ["KBK.ztv", "KNK.ztv", "KPK.ztv", "KQK.ztv"]))
            again = run_tool("ztv-copy", shipped.path, run.path)
            self.assertIn("0 tables copied from", again.stdout)
            self.assertIn(", 4 up to date", again.stdout)

    def test_bad_manifest_lines_are_reported(self):
        with WorkFolder(prefix="vmz-ztv-badmanifest-") as tables:
            shutil.copy(FOLDER.file("KQK.ztv"), tables.file("KQK.ztv"))
            good = sha256_manifest(FOLDER.path, ["KQK.ztv"])
            tables.write("MANIFEST.sha256", "garbage line\n" + good + "0" * 64 + "  ../escape.ztv\n")
            check = run_tool("ztv-check", tables.path)
            self.assertIn("MANIFEST.sha256 line 1 is not", check.stdout)
            self.assertIn("MANIFEST.sha256 line 3 is not", check.stdout)
            self.assertEqual(check.stdout.strip().splitlines()[-1],
                             "1 files checked, 1 intact, 0 missing, altered or not listed")
            self.assertEqual(check.returncode, 0)
            empty = run_tool("ztv-check", tables.file("nowhere"))
            self.assertEqual(empty.returncode, 1)
            self.assertIn("is not a folder", empty.stderr)

    def test_engine_log_names_the_tables_left_out(self):
        with WorkFolder(prefix="vmz-ztv-dropped-") as tables:
            # The plain KPK holds most of its bytes in exception blocks, so
            # cut in half its image stays whole and its record points past
            # the end of the file.
            shutil.copy(FOLDER.file("KQK.ztv"), tables.file("KQK.ztv"))
            plain = run_tool("ztv-build", "KPK", "--plain", "--out", tables.path, timeout=600)
            self.assertEqual(plain.returncode, 0, plain.stderr)
            damage(tables.path, "KPK.ztv", "truncated")
            tables.write("junk.ztv", b"not a table at all, just text")
            # Without the manifest the header checks are what find them.
            os.remove(tables.file("MANIFEST.sha256"))
            # The interface hears of them, and both log levels that keep a
            # log name them: tools/play's settings keep only the sent lines.
            for level in ("", "USE_LOGFILE 0\n", "USE_LOGFILE 1\n", "USE_LOGFILE 2\n"):
                with self.subTest(level=level), WorkFolder(prefix="vmz-ztv-home-") as home:
                    home.write("VMZ.cfg", f"ZTV_DIR {tables.path}\nHASH_SIZE_EXPONENT 12\n{level}")
                    home.empty_book()
                    engine = run_program([ENGINE], input=b"quit\n", cwd=home.path, timeout=60, text=True)
                    self.assertEqual(engine.returncode, 0)
                    prefix = "tellusererror Endgame table left out: "
                    told = [l for l in engine.stdout.splitlines() if l.startswith(prefix)]
                    self.assertEqual(len(told), 2, engine.stdout)
                    self.assertTrue(told[0].startswith(prefix + "KPK.ztv dropped: ") and
                                    told[0].endswith("past the end of the file; table skipped"), told)
                    self.assertTrue(told[1].startswith(prefix + "junk.ztv dropped: Not a valid ztv("), told)
                    log = [l for l in (home.read("VMZ.log") or "").splitlines() if l.startswith(prefix)]
                    self.assertEqual(log, [] if "USE_LOGFILE 0" in level else told)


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
            # A folder named like a table opens as a stream but has no size.
            os.mkdir(bad.file("folder.ztv"))
            result = run_tool("ztv-verify", bad.file("folder.ztv"))
            self.assertIn(result.returncode, (1,), "crashed or passed: %s" % result.stderr)
            self.assertIn("folder.ztv", result.stderr)

    def test_bad_arguments(self):
        for args, text in [(["KXK"], "unknown man"), (["QK"], "must start with K"),
                           (["KQ"], "needs a king"), (["KQRBKN"], "3 to 5 men"),
                           (["--all", "7"], "--all takes"), ([], "usage")]:
            with self.subTest(args=args):
                result = run_tool("ztv-build", *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(text, result.stderr)


if __name__ == "__main__":
    unittest.main()

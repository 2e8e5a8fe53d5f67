#!/usr/bin/env python3
"""The endgame probe through the real programs: tables written by `vmztool
ztv-build`, `vmztool probe` over pipes on positions and their colour
mirrors, and the engine in protocol mode converting won KQK and KRK
positions by playing both sides until it announces the mate.
"""
import os
import re
import sys
import unittest

from engine_process import EngineProcess, WorkFolder, run_program, VMZTOOL

TABLES = None  # folder with the 3-man tables, built once

MOVE_LINE = re.compile(r"^(\d+)\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn]?)$")


def setUpModule():
    global TABLES
    TABLES = WorkFolder(prefix="vmz-adapter-")
    run = run_program([VMZTOOL, "ztv-build", "KQK", "KRK", "KPK", "KBK", "KNK", "--out",
                       TABLES.file("ZTV")], timeout=300)
    if run.returncode != 0:
        raise RuntimeError("ztv-build failed: %s" % run.stderr.decode("latin-1"))


def tearDownModule():
    TABLES.close()


def probe(*args, cwd=None):
    proc = run_program([VMZTOOL, "probe", *args], cwd=cwd or TABLES.path, timeout=60, text=True)
    return proc.returncode, proc.stdout, proc.stderr


def last_line(text):
    lines = text.strip().splitlines()
    return lines[-1] if lines else ""


def mirror(fen):
    """Colours exchanged and the board turned over."""
    board, side, *rest = fen.split()
    flipped = "/".join(rank.swapcase() for rank in reversed(board.split("/")))
    return " ".join([flipped, "b" if side == "w" else "w", *rest])


SWAP = {"0": "1", "1": "0", "2": "2", "7": "7"}


class Probe(unittest.TestCase):
    CASES = [
        ("8/8/8/8/8/2k5/8/KQ6 w - -", "1"),
        ("8/8/8/8/8/2k5/8/KQ6 b - -", "1"),
        ("8/8/8/8/8/8/2k5/K2Q4 b - -", "2"),      # Kxd1
        ("8/8/8/3k4/8/8/8/KR6 b - -", "1"),
        ("8/8/4k3/8/8/8/4P3/4K3 w - -", "2"),
        ("8/8/4K3/8/4P3/8/8/4k3 b - -", "1"),
        ("8/8/8/8/8/2k5/8/K6N w - -", "2"),
        ("8/8/8/8/8/2k5/8/K5QQ w - -", "7"),      # no 4-man table here
    ]

    def test_positions_and_their_mirrors(self):
        for fen, want in self.CASES:
            code, out, err = probe("--dir", "ZTV", fen)
            self.assertEqual((code, last_line(out)), (0, want), fen + "\n" + out + err)
            code, out, err = probe("--dir", "ZTV", mirror(fen))
            self.assertEqual((code, last_line(out)), (0, SWAP[want]), mirror(fen) + "\n" + out + err)

    def test_directory_from_the_configuration_or_the_default_folder(self):
        fen = "8/8/8/3k4/8/8/8/KR6 w - -"
        self.assertEqual(last_line(probe(fen)[1]), "1")          # ZTV/ in the working folder
        with WorkFolder(prefix="vmz-cfg-") as folder:
            folder.write("VMZ.cfg", "ZTV_DIR %s\n" % TABLES.file("ZTV"))
            self.assertEqual(last_line(probe(fen, cwd=folder.path)[1]), "1")
            os.remove(folder.file("VMZ.cfg"))
            code, out, err = probe(fen, cwd=folder.path)           # no tables anywhere
            self.assertEqual((code, last_line(out)), (0, "7"))
            self.assertIn("no endgame tables found", err)

    def test_bad_input_is_refused_with_a_message(self):
        for args in (["8/8/8/3k4/8/8/8/KR6 x - -"], ["8/8/8/8/8/8/8/KR6 w - -"], ["--dir"], [],
                     ["--bogus", "8/8/8/3k4/8/8/8/KR6 w - -"]):
            code, out, err = probe(*args)
            self.assertNotEqual(code, 0, args)
            self.assertTrue(err.strip(), args)


class Engine(EngineProcess):
    """The engine in a folder of its own that reaches the tables as ZTV/."""

    def __init__(self):
        self.work = WorkFolder(prefix="vmz-play-")
        os.symlink(TABLES.file("ZTV"), self.work.file("ZTV"))
        self.work.empty_book()
        self.work.write("VMZ.cfg", "ZTV_DIR ZTV\nHASH_SIZE_EXPONENT 18\n")
        super().__init__(self.work.path)

    def close(self):
        super().close()
        self.work.close()


class Conversion(unittest.TestCase):
    def play_out(self, fen, winner_result, max_plies=80):
        """The engine plays both sides from fen; returns the result line and
        the number of plies played."""
        e = Engine()
        self.addCleanup(e.close)
        e.send("xboard", "protover 2", "new", "force", "setboard " + fen, "level 0 5 0", "time 30000",
               "otim 30000", "sd 7", "go")
        plies = 0
        while plies <= max_plies:
            line = e.next_line()
            if line.startswith(("1-0", "0-1", "1/2-1/2")):
                return line, plies
            if MOVE_LINE.match(line):
                plies += 1
                e.send("force", "go")
        self.fail("no result after %d plies from %s; last lines %r" % (max_plies, fen, e.lines[-6:]))

    def test_kqk_and_krk_wins_are_converted(self):
        for fen, result in (("8/8/8/3k4/8/8/8/KQ6 w - -", "1-0"),
                            ("8/8/8/3k4/8/8/8/KR6 w - -", "1-0"),
                            (mirror("8/8/8/3k4/8/8/8/KR6 w - -"), "0-1"),
                            ("7k/8/8/8/8/8/8/R6K b - -", "1-0")):
            line, plies = self.play_out(fen, result)
            self.assertTrue(line.startswith(result + " {"), "%s: %s after %d plies" % (fen, line, plies))
            self.assertIn("mates", line, fen)
            sys.stderr.write("%s: %s after %d plies\n" % (fen, line, plies))

    def test_the_only_drawing_move_is_played(self):
        # Taking the rook is the one move that does not lose; every other
        # king move looks like any other KRK defence to the evaluation.
        for fen, want in (("8/8/8/3k4/3R4/8/8/K7 b - -", "d5d4"),
                          (mirror("8/8/8/3k4/3R4/8/8/K7 b - -"), "d4d5")):
            e = Engine()
            self.addCleanup(e.close)
            e.send("xboard", "protover 2", "new", "force", "setboard " + fen, "level 0 5 0", "time 30000",
                   "otim 30000", "sd 6", "go")
            while True:
                m = MOVE_LINE.match(e.next_line())
                if m:
                    self.assertEqual(m.group(2), want, fen)
                    break


if __name__ == "__main__":
    unittest.main()

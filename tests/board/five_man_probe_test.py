#!/usr/bin/env python3
"""The shipped five-man tables through the engine's own adapter (vmztool
probe): the tables reach five men, and the textbook positions of rook and
pawn against rook come out as the books have them: a rook left to be taken
for nothing wins (what is left is KRPK), a pawn left so draws (KRKR), the
Lucena position wins and the Philidor position holds; each also with
colours exchanged. The tables are those of VMZ_FIVE_MAN_TABLES when it names
a folder (a local build of the five-man set), else the repository's own;
without KRPKR.ztv there the test is skipped."""
import os
import unittest

from engine_process import VMZTOOL, program_path, run_program

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLES = os.environ.get("VMZ_FIVE_MAN_TABLES") or os.path.join(ROOT, "tables")

WHITE_WINS, BLACK_WINS, DRAW = 1, 0, 2

CASES = [
    ("the black rook hangs", "8/7k/3r4/8/8/8/1P6/2KR4 w - - 0 1", WHITE_WINS),
    ("the white pawn hangs", "1r6/8/8/8/4Pk2/8/8/R6K b - - 0 1", DRAW),
    ("Lucena", "1K6/1P1k4/8/8/8/8/r7/2R5 w - - 0 1", WHITE_WINS),
    ("Philidor", "4k3/8/r7/4PK2/8/8/8/4R3 b - - 0 1", DRAW),
]


def mirrored(fen):
    board, side = fen.split()[:2]
    rows = [row.swapcase() for row in reversed(board.split("/"))]
    return "/".join(rows) + (" b" if side == "w" else " w") + " - - 0 1"


def probe(fen):
    run = run_program([VMZTOOL, "probe", "--dir", program_path(TABLES), fen], timeout=120, text=True)
    return run, [line for line in run.stdout.splitlines() if line.strip()]


@unittest.skipUnless(os.path.isfile(os.path.join(TABLES, "KRPKR.ztv")), "no KRPKR.ztv in " + TABLES)
class FiveManTextbook(unittest.TestCase):
    def test_the_tables_reach_five_men_and_know_the_books(self):
        for name, fen, want in CASES:
            for turned in (False, True):
                with self.subTest(position=name, colours_exchanged=turned):
                    run, lines = probe(mirrored(fen) if turned else fen)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertIn("tables: up to 5 men; pieces besides the kings: 3", lines)
                    expected = want if want == DRAW or not turned else BLACK_WINS
                    self.assertEqual(int(lines[-1]), expected, lines)


if __name__ == "__main__":
    unittest.main()

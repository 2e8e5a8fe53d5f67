#!/usr/bin/env python3
"""vmztool eval over pipes: the last line is the score for the side to move,
the terms come above it, a colour-mirrored position prints the same score,
and bad input gets a message and a non-zero status instead of a crash."""
import unittest

from engine_process import run_tool


def evaluate(*args):
    return run_tool("eval", *args, timeout=30)


def mirror(fen):
    board, side, castle, ep = (fen.split() + ["-", "-"])[:4]
    rows = [r.swapcase() for r in reversed(board.split("/"))]
    castle = "".join(c for c in "KQkq" if c.swapcase() in castle) or "-"
    if ep != "-":
        ep = ep[0] + str(9 - int(ep[1]))
    return " ".join(["/".join(rows), "b" if side == "w" else "w", castle, ep])


class Eval(unittest.TestCase):
    def test_terms_then_the_score_which_the_mirror_repeats(self):
        for fen in [
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
            "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2NBPN2/PP3PPP/R2QK2R w KQkq -",
            "8/5pk1/6p1/3P4/8/6P1/5PK1/8 b - -",
            "4k3/8/8/8/8/8/4P3/4K3 w - -",
        ]:
            with self.subTest(fen=fen):
                out = evaluate(fen)
                self.assertEqual(out.returncode, 0, out.stderr)
                lines = out.stdout.strip().splitlines()
                self.assertGreater(len(lines), 5, out.stdout)
                for term in ("material", "pawn", "king safety", "pieces", "mobility", "passed pawns", "scaling"):
                    self.assertIn(term, out.stdout)
                score = int(lines[-1])
                mirrored = evaluate(mirror(fen))
                self.assertEqual(mirrored.stdout.strip().splitlines()[-1], str(score))

    def test_score_is_for_the_side_to_move(self):
        # A white pawn up with White to move is good for the side to move;
        # with Black to move the same position is bad for the side to move.
        white = int(evaluate("4k3/8/8/8/8/8/4P3/4K3 w - -").stdout.split()[-1])
        black = int(evaluate("4k3/8/8/8/8/8/4P3/4K3 b - -").stdout.split()[-1])
        self.assertGreater(white, 0)
        self.assertLess(black, 0)

    def test_bad_input_gets_a_message_and_a_failure_status(self):
        for bad in (["not a fen"], ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -"], [], ["a", "b"]):
            with self.subTest(args=bad):
                out = evaluate(*bad)
                self.assertGreater(out.returncode, 0)
                self.assertLess(out.returncode, 128, "crashed")
                self.assertNotEqual(out.stderr.strip(), "", "no message")


if __name__ == "__main__":
    unittest.main()

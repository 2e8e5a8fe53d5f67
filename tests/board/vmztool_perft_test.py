#!/usr/bin/env python3
"""vmztool perft/divide over pipes: published counts, the divide format,
bad arguments, and (when Debian's stockfish is installed) agreement with
stockfish's perft on positions reached by random games."""
import os
import random
import subprocess
import unittest

from engine_process import run_tool

STOCKFISH = "/usr/games/stockfish"
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"


class Tool(unittest.TestCase):
    def perft(self, fen, depth):
        result = run_tool("perft", fen, str(depth), timeout=120)
        self.assertEqual(result.returncode, 0, f"perft {fen} {depth}: {result.stderr}")
        return int(result.stdout.strip().splitlines()[-1])

    def divide(self, fen, depth):
        result = run_tool("divide", fen, str(depth), timeout=120)
        self.assertEqual(result.returncode, 0, f"divide {fen} {depth}")
        lines = result.stdout.strip().splitlines()
        moves = {}
        for line in lines[:-1]:
            if line:
                move, count = line.split(": ")
                moves[move] = int(count)
        return moves, int(lines[-1])


class Stockfish:
    """One stockfish process for the whole run, driven line by line."""

    def __init__(self):
        self.process = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def fen(self, moves):
        self.send(f"position startpos moves {' '.join(moves)}")
        self.send("d")
        for line in self.process.stdout:
            if line.startswith("Fen: "):
                return line[5:].strip()
        raise RuntimeError("stockfish ended")

    def divide(self, fen, depth):
        self.send(f"position fen {fen}")
        self.send(f"go perft {depth}")
        moves = {}
        for line in self.process.stdout:
            line = line.strip()
            if line.startswith("Nodes searched"):
                return moves, int(line.split()[-1])
            if ": " in line and len(line.split(": ")[0]) in (4, 5):
                move, count = line.split(": ")
                moves[move] = int(count)
        raise RuntimeError("stockfish ended")

    def close(self):
        self.send("quit")
        self.process.wait(timeout=30)


class Perft(Tool):
    def test_published_counts(self):
        for fen, depth, nodes in [
            ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281),
            ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862),
            ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624),
            ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333),
            ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379),
            ("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890),
        ]:
            with self.subTest(fen=fen):
                self.assertEqual(self.perft(fen, depth), nodes)
        self.assertEqual(self.perft(START, 0), 1)


class Divide(Tool):
    def test_one_line_per_root_move_then_the_total(self):
        moves, total = self.divide(START, 2)
        self.assertEqual((len(moves), moves.get("e2e4"), total), (20, 20, 400), moves)
        moves, total = self.divide("8/4P3/8/8/8/8/k7/4K3 w - - 0 1", 1)
        self.assertLessEqual({"e7e8q", "e7e8r", "e7e8b", "e7e8n"}, set(moves))
        self.assertEqual(total, len(moves))


class BadArguments(unittest.TestCase):
    def test_clear_message_and_failure_status_never_a_crash(self):
        for args, status in [
            ((), 2),
            (("nosuchcommand",), 2),
            (("perft",), 1),
            (("perft", START), 1),
            (("perft", START, "x"), 1),
            (("perft", START, "-1"), 1),
            (("perft", START, "99"), 1),
            (("perft", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "2"), 1),
            (("divide", "8/8/8/8/8/8/8/8 w - -", "2"), 1),
            (("perft", "x" * 5000, "1"), 1),
        ]:
            with self.subTest(args=f"{args!r:.80}"):
                result = run_tool(*args, timeout=120)
                self.assertEqual(result.returncode, status)
                self.assertNotEqual(result.stderr.strip(), "", "no message on standard error")


@unittest.skipUnless(os.path.exists(STOCKFISH), "stockfish not installed")
class StockfishAgreement(Tool):
    def test_divide_equals_stockfish_on_random_game_positions(self):
        engine = Stockfish()
        self.addCleanup(engine.close)
        rng = random.Random(2026)
        for game in range(12):
            played = []
            for ply in range(rng.randrange(10, 70)):
                legal, _ = engine.divide(engine.fen(played), 1)
                if not legal:
                    break
                played.append(rng.choice(sorted(legal)))
            fen = engine.fen(played)
            ours, our_total = self.divide(fen, 3)
            theirs, their_total = engine.divide(fen, 3)
            with self.subTest(fen=fen):
                self.assertEqual(ours, theirs,
                                 f"differs on {sorted(set(ours.items()) ^ set(theirs.items()))[:6]}")
                self.assertEqual(our_total, their_total)


if __name__ == "__main__":
    unittest.main()

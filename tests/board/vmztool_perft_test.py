#!/usr/bin/env python3
"""vmztool perft/divide over pipes: published counts, the divide format,
bad arguments, and (when Debian's stockfish is installed) agreement with
stockfish's perft on positions reached by random games."""
import os
import random
import subprocess
import sys

VMZTOOL = sys.argv[1]
STOCKFISH = "/usr/games/stockfish"
failures = []


def run(*args, timeout=120):
    return subprocess.run([VMZTOOL, *args], capture_output=True, text=True, timeout=timeout)


def check(condition, message):
    if not condition:
        failures.append(message)


def perft(fen, depth):
    result = run("perft", fen, str(depth))
    check(result.returncode == 0, f"perft {fen} {depth}: status {result.returncode} {result.stderr}")
    return int(result.stdout.strip().splitlines()[-1])


def divide(fen, depth):
    result = run("divide", fen, str(depth))
    check(result.returncode == 0, f"divide {fen} {depth}: status {result.returncode}")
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


# Published counts through the program.
for fen, depth, nodes in [
    ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624),
    ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333),
    ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379),
    ("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890),
]:
    check(perft(fen, depth) == nodes, f"perft {fen} {depth} != {nodes}")
check(perft("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0) == 1, "perft depth 0")

# divide: one line per root move in coordinate form, then the total.
moves, total = divide("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 2)
check(len(moves) == 20 and moves.get("e2e4") == 20 and total == 400, f"divide start: {moves} {total}")
moves, total = divide("8/4P3/8/8/8/8/k7/4K3 w - - 0 1", 1)
check({"e7e8q", "e7e8r", "e7e8b", "e7e8n"} <= set(moves) and total == len(moves), f"divide promotions: {moves}")

# Bad arguments: a clear message and a failure status, never a crash.
for args, status in [
    ((), 2),
    (("nosuchcommand",), 2),
    (("perft",), 1),
    (("perft", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), 1),
    (("perft", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "x"), 1),
    (("perft", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "-1"), 1),
    (("perft", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "99"), 1),
    (("perft", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "2"), 1),
    (("divide", "8/8/8/8/8/8/8/8 w - -", "2"), 1),
    (("perft", "x" * 5000, "1"), 1),
]:
    result = run(*args)
    check(result.returncode == status, f"vmztool {args!r:.80}: status {result.returncode}, wanted {status}")
    check(result.stderr.strip() != "", f"vmztool {args!r:.80}: no message on standard error")

# Agreement with stockfish on positions from random games.
if os.path.exists(STOCKFISH):
    engine = Stockfish()
    rng = random.Random(2026)
    for game in range(12):
        played = []
        for ply in range(rng.randrange(10, 70)):
            legal, _ = engine.divide(engine.fen(played), 1)
            if not legal:
                break
            played.append(rng.choice(sorted(legal)))
        fen = engine.fen(played)
        ours, our_total = divide(fen, 3)
        theirs, their_total = engine.divide(fen, 3)
        check(ours == theirs and our_total == their_total,
              f"{fen}: differs from stockfish on {sorted(set(ours.items()) ^ set(theirs.items()))[:6]}")
    print("compared", game + 1, "random-game positions with stockfish")
    engine.close()
else:
    print("stockfish not installed: comparison skipped")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)

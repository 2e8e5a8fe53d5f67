#!/usr/bin/env python3
"""vmztool eval over pipes: the last line is the score for the side to move,
the terms come above it, a colour-mirrored position prints the same score,
and bad input gets a message and a non-zero status instead of a crash."""
import subprocess
import sys

TOOL = sys.argv[1]


def run(*args):
    return subprocess.run([TOOL, "eval", *args], capture_output=True, text=True, timeout=30)


def mirror(fen):
    board, side, castle, ep = (fen.split() + ["-", "-"])[:4]
    rows = [r.swapcase() for r in reversed(board.split("/"))]
    castle = "".join(c for c in "KQkq" if c.swapcase() in castle) or "-"
    if ep != "-":
        ep = ep[0] + str(9 - int(ep[1]))
    return " ".join(["/".join(rows), "b" if side == "w" else "w", castle, ep])


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


positions = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2NBPN2/PP3PPP/R2QK2R w KQkq -",
    "8/5pk1/6p1/3P4/8/6P1/5PK1/8 b - -",
    "4k3/8/8/8/8/8/4P3/4K3 w - -",
]
for fen in positions:
    out = run(fen)
    check(out.returncode == 0, f"status {out.returncode} for {fen}: {out.stderr}")
    lines = out.stdout.strip().splitlines()
    check(len(lines) > 5, f"too little output for {fen}: {out.stdout!r}")
    for term in ("material", "pawn", "king safety", "pieces", "passed pawns", "scaling"):
        check(term in out.stdout, f"term '{term}' missing for {fen}")
    try:
        score = int(lines[-1])
    except (ValueError, IndexError):
        check(False, f"last line is not a score for {fen}: {out.stdout!r}")
        continue
    mirrored = run(mirror(fen))
    check(mirrored.stdout.strip().splitlines()[-1] == str(score), f"mirror of {fen} scores differently")

# A white pawn up with White to move is good for the side to move; with
# Black to move the same position is bad for the side to move.
white = int(run("4k3/8/8/8/8/8/4P3/4K3 w - -").stdout.split()[-1])
black = int(run("4k3/8/8/8/8/8/4P3/4K3 b - -").stdout.split()[-1])
check(white > 0 and black < 0, f"signs: {white} {black}")

for bad in (["not a fen"], ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -"], [], ["a", "b"]):
    out = run(*bad)
    check(out.returncode != 0, f"accepted {bad}")
    check(out.returncode < 128 and out.returncode > 0, f"crashed on {bad}: {out.returncode}")
    check(out.stderr.strip() != "", f"no message for {bad}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")

#!/usr/bin/env python3
"""vmztool ztv-build and ztv-verify driven as a user would: the 3-man
tables are built into a fresh folder and each one verified through the
library with no mismatch; bad arguments and damaged files get a clear
message and a failing exit status."""
import os
import re
import subprocess
import sys
import tempfile

BIN = os.path.abspath(sys.argv[1])
vmztool = os.path.join(BIN, "vmztool")
failures = []


def run(*args):
    return subprocess.run([vmztool, *args], capture_output=True, text=True, timeout=600)


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


with tempfile.TemporaryDirectory() as folder:
    built = run("ztv-build", "--all", "3", "--out", folder)
    expect(built.returncode == 0, f"ztv-build --all 3 failed: {built.stderr}")
    for material in ["KQK", "KRK", "KBK", "KNK", "KPK"]:
        expect(re.search(rf"^{material}: \d+ positions", built.stdout, re.M) is not None,
               f"ztv-build printed no line for {material}")
        path = os.path.join(folder, material + ".ztv")
        expect(os.path.isfile(path), f"{path} not written")
        verified = run("ztv-verify", path)
        last = verified.stdout.strip().splitlines()[-1] if verified.stdout.strip() else ""
        m = re.fullmatch(r"(\d+) positions checked, (\d+) mismatches", last)
        expect(m is not None and int(m.group(1)) > 300000 and m.group(2) == "0" and verified.returncode == 0,
               f"ztv-verify {material}: last line '{last}', status {verified.returncode}")
    # Win/draw/loss counts per side to move: KQK and KRK have no draws with
    # White to move, KBK and KNK nothing but draws.
    for material, counts in [("KQK", "white to move: 18492 wins, 0 draws, 0 losses"),
                             ("KRK", "white to move: 22400 wins, 0 draws, 0 losses"),
                             ("KBK", "black to move: 0 wins, 28644 draws, 0 losses")]:
        section = built.stdout.split(material + ":", 1)[-1]
        expect(counts in section, f"{material} counts: expected '{counts}'")

    # --missing leaves existing files alone.
    kqk = os.path.join(folder, "KQK.ztv")
    before = os.stat(kqk).st_mtime_ns
    again = run("ztv-build", "KQK", "--missing", "--out", folder)
    expect(again.returncode == 0 and os.stat(kqk).st_mtime_ns == before, "--missing rebuilt an existing table")

    # The engine started with these tables and one 4-man table reports how
    # many men its tables reach (its log at level 2).
    knkn = run("ztv-build", "KNKN", "--out", folder)
    expect(knkn.returncode == 0 and os.path.isfile(os.path.join(folder, "KNKN.ztv")), f"ztv-build KNKN: {knkn.stderr}")
    with tempfile.TemporaryDirectory() as home:
        with open(os.path.join(home, "VMZ.cfg"), "w") as cfg:
            cfg.write(f"USE_LOGFILE 2\nZTV_DIR {folder}\nHASH_SIZE_EXPONENT 12\n")
        open(os.path.join(home, "VMZ_book.bin"), "wb").close()   # the engine needs a book, even empty
        engine = subprocess.run([os.path.join(BIN, "vellamordaine")], input="quit\n", cwd=home,
                                capture_output=True, text=True, timeout=60)
        log = open(os.path.join(home, "VMZ.log")).read() if os.path.exists(os.path.join(home, "VMZ.log")) else ""
        expect(engine.returncode == 0 and f"Endgame tables: up to 4 men ({folder}" in log,
               f"engine with tables: status {engine.returncode}, log {log[:300]!r}")

    # table-check holds a player's moves against the tables: a queen left
    # to be taken spoils a win; a won game counts as converted.
    games = os.path.join(folder, "games.pgn")
    with open(games, "w") as f:
        f.write('[White "Us v1"]\n[Black "Them"]\n[Result "1/2-1/2"]\n'
                '[FEN "8/8/8/8/8/2k5/8/KQ6 w - - 0 1"]\n[SetUp "1"]\n\n'
                '1. Qb4+ {+5.00/3 0.1s} Kxb4 {draw} 1/2-1/2\n\n'
                '[White "Them"]\n[Black "Us v1"]\n[Result "0-1"]\n'
                '[FEN "8/8/8/8/8/2K5/8/kq6 b - - 0 1"]\n[SetUp "1"]\n\n'
                '1... Qb2+ 2. Kd3 Qb3+ 3. Ke4 Kb2 {x} 4. Kd4 0-1\n')
    check = run("table-check", games, "--player", "Us", "--dir", folder)
    lines = check.stdout.strip().splitlines()
    expect(check.returncode == 1 and any("spoilt a win into a draw with Qb4+ at ply 1" in l for l in lines)
           and lines[-1] == "2 games of Us, 4 table positions where it moved, 1 spoilt, 1 of 2 table wins converted",
           f"table-check: {check.returncode} {check.stdout}")
    check = run("table-check", games, "--player", "Them", "--dir", folder)
    expect(check.returncode == 0 and " 0 spoilt, 0 of 0 table wins" in check.stdout.strip().splitlines()[-1],
           f"table-check of the other side: {check.returncode} {check.stdout}")

    # Damaged input: not a ZTV file, a truncated one, a missing one.
    junk = os.path.join(folder, "junk.ztv")
    with open(junk, "wb") as f:
        f.write(b"not a table at all")
    bad = run("ztv-verify", junk)
    expect(bad.returncode == 1 and "not a ZTV file" in bad.stderr, f"junk file: {bad.returncode} {bad.stderr}")
    with open(kqk, "rb") as f:
        head = f.read(30)
    short = os.path.join(folder, "short.ztv")
    with open(short, "wb") as f:
        f.write(head)
    bad = run("ztv-verify", short)
    expect(bad.returncode == 1 and "past the end" in bad.stderr, f"truncated file: {bad.returncode} {bad.stderr}")
    bad = run("ztv-verify", os.path.join(folder, "absent.ztv"))
    expect(bad.returncode == 1 and "cannot open" in bad.stderr, f"missing file: {bad.stderr}")

for args, text in [(["KXK"], "unknown man"), (["QK"], "must start with K"), (["KQ"], "needs a king"),
                   (["KQRBKN"], "3 or 4 men"), (["--all", "7"], "--all takes"), ([], "usage")]:
    bad = run("ztv-build", *args)
    expect(bad.returncode == 2 and text in bad.stderr, f"ztv-build {args}: {bad.returncode} {bad.stderr}")

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)

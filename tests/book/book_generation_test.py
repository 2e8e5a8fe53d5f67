#!/usr/bin/env python3
"""Whole-program tests of the opening book: `vellamordaine book <pgn>` on
small PGN fixtures, and the round trip PGN -> book -> compact book ->
expansion (by vmztool and by the engine's own first start), which must
give back the book byte for byte.

    book_generation_test.py <bin folder>
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

BIN = sys.argv[1]
ENGINE = os.path.join(BIN, "vellamordaine")
TOOL = os.path.join(BIN, "vmztool")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def book_entries(path):
    data = open(path, "rb").read()
    assert len(data) % 20 == 0
    return [struct.unpack_from("<IIIHHHH", data, i) for i in range(0, len(data), 20)]


class Folder:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="vmzbookgen.")
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(self.file(name), mode) as f:
            f.write(data)

    def leftovers(self):
        return [n for n in os.listdir(self.path) if n.startswith("VMZ_raw_") or n.endswith(".tmp")]


def run_book(folder, pgn_name):
    proc = subprocess.run([ENGINE, "book", pgn_name], cwd=folder.path, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    out = proc.stdout.decode("latin-1")
    check(proc.returncode in (0, 1), "%s: exit status %d" % (pgn_name, proc.returncode))
    check(not folder.leftovers(), "%s: intermediate files left: %s" % (pgn_name, folder.leftovers()))
    return proc.returncode, out


def counters(out):
    """The numbers of the two statistics lines, by name."""
    values = {}
    for line in out.splitlines():
        if line.startswith("error_") or "pgn_total_games" in line:
            for part in line.split(","):
                name, _, number = part.strip().rpartition(" ")
                if name:
                    values[name] = int(number)
    return values


def tags(result="1-0", extra=""):
    return ('[Event "t"]\n[Site "s"]\n[White "a"]\n[Black "b"]\n%s[Result "%s"]\n\n'
            % (extra, result))


PLAIN = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"


def book_of(pgn_text, name="games.pgn"):
    with Folder() as f:
        f.write(name, pgn_text)
        rc, out = run_book(f, name)
        entries = book_entries(f.file("VMZ_book.bin")) if os.path.exists(f.file("VMZ_book.bin")) else None
        return rc, out, entries


def test_threshold():
    rc, out, entries = book_of((tags() + PLAIN) * 3 + (tags() + "1. d4 d5 2. c4 1/2-1/2\n\n") * 2)
    check(rc == 0, "threshold: status")
    check(len(entries) == 6 and all(e[2] == 3 for e in entries),
          "threshold: six moves of three games, none of two: %s" % (entries,))
    c = counters(out)
    check(c.get("pgn_total_games") == 5, "threshold: five games read: %s" % c)
    check("raw_files 0, raw_entries 24" in out, "threshold: raw statistics line")


def test_annotations_crlf_and_star():
    _, _, plain = book_of((tags() + PLAIN) * 3)
    annotated = (tags() + "1. e4 {best by test} e5 (1... c5 (1... e6 2. d4) 2. Nf3 {open\n"
                 "Sicilian}) 2. Nf3\nNc6 3. Bb5 (3. Bc4 Bc5) 3... a6 1-0\n\n") * 3
    _, out, entries = book_of(annotated)
    check(entries == plain, "comments and nested variations give the plain book")
    _, _, entries = book_of(((tags() + PLAIN) * 3).replace("\n", "\r\n"))
    check(entries == plain, "CRLF lines give the plain book")
    _, out, entries = book_of((tags(result="*") + PLAIN.replace("1-0", "*")) * 3)
    c = counters(out)
    check(entries == plain, "'*' ends the moves, those before it are kept")
    check(c.get("error_garbage") == 3 and c.get("error_result") == 3, "'*' counted: %s" % c)


def test_setup_games_and_short_tag_sections():
    fen = '[FEN "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"]\n'
    setup = ('[SetUp "1"]\n' + fen + tags()[len('[Event "t"]\n'):]) + PLAIN
    first = fen + tags() + PLAIN  # the FEN tag opens the tag section
    rc, out, entries = book_of((tags() + PLAIN) + setup * 3 + first * 3)
    c = counters(out)
    check(c.get("error_setboard") == 6, "FEN/SetUp games skipped and counted: %s" % c)
    check(c.get("pgn_total_games") == 1, "only the plain game is read: %s" % c)
    check(entries == [], "no entries from set-up games")

    two_tags = ('[White "a"]\n[Black "b"]\n\n' + PLAIN) * 4
    rc, out, entries = book_of(two_tags)
    check(counters(out).get("pgn_total_games") == 0, "two tag lines are no game")


def test_bad_input():
    long_line = "1. e4 e5 " + "x" * (2 << 20) + "\n"
    cases = {
        "garbage": b"\x00\xff\x13garbage ][ }{ ) ( \n" * 50 + (tags() + PLAIN).encode() * 3,
        "truncated": ((tags() + PLAIN) * 3 + tags() + "1. d4 d5 2. Nf").encode(),
        "non-ascii": ((tags(extra='[Annotator "J\u00f6rg \u00c5str\u00f6m"]\n') +
                       "1. e4 {\u00e9l\u00e9gant \u2014 fine} e5 2. Nf3 Nc6 3. Bb5 a6 \u00bd 1-0\n\n") * 3).encode(),
        "long line": ((tags() + PLAIN) * 3 + tags() + long_line + "\n").encode(),
        "long movetext": ((tags() + " ".join(["Nf3 Nf6 Ng1 Ng8"] * 200) + " 1-0\n\n") * 3).encode(),
        "comment into tags": ((tags() + "1. d4 { never closed\n\n") + (tags() + PLAIN) * 3).encode(),
        "variation into tags": ((tags() + "1. d4 ( 1. e4\n\n") + (tags() + PLAIN) * 3).encode(),
        "illegal": ((tags() + "1. e4 e5 2. Ke3 Nc6 1-0\n\n") * 3).encode(),
        "null move": ((tags() + "1. e4 null 2. Nf3 Nc6 1-0\n\n") * 3).encode(),
        "empty": b"",
    }
    _, _, plain = book_of((tags() + PLAIN) * 3)
    for name, data in cases.items():
        rc, out, entries = book_of(data)
        check(rc == 0, "%s: status %d" % (name, rc))
        c = counters(out)
        check("pgn_total_games" in c, "%s: statistics printed" % name)
        if name in ("garbage", "truncated", "non-ascii", "long line"):
            check(entries == plain, "%s: the good games still make the book" % name)
        if name == "long line":
            check(c.get("error_long_line") == 1, "long line counted: %s" % c)
        if name == "long movetext":
            # Four positions repeat: 3 games x 10 cycles within 40 plies.
            check(entries is not None and [e[2] for e in entries] == [30] * 4,
                  "long movetext: 40 plies read: %s" % (entries,))
        if name == "comment into tags":
            check(c.get("error_comment") == 1 and entries == plain, "comment into tags: %s" % c)
        if name == "variation into tags":
            check(c.get("error_variant") == 1 and entries == plain, "variation into tags: %s" % c)
        if name == "null move":
            check(c.get("error_illegal") == 3 and len(entries) == 1, "null is no move: %s" % c)
        if name == "illegal":
            check(c.get("error_illegal") == 3 and len(entries) == 2, "illegal move ends the game: %s" % c)

    with Folder() as f:
        f.write("VMZ_book.bin", b"previous book")
        rc, out = run_book(f, "missing.pgn")
        check(rc == 0, "missing file: status")
        check("Failed to open pgnfile: missing.pgn" in out, "missing file: message")
        check(open(f.file("VMZ_book.bin"), "rb").read() == b"previous book", "missing file: book kept")


def test_round_trip():
    with Folder() as f:
        games = subprocess.run([TOOL, "random-games", "1500", "7"], capture_output=True, timeout=120)
        check(games.returncode == 0, "random-games runs")
        f.write("games.pgn", games.stdout)
        rc, out = run_book(f, "games.pgn")
        original = open(f.file("VMZ_book.bin"), "rb").read()
        check(rc == 0 and len(original) > 2000, "round trip: a book of some size (%d bytes)" % len(original))
        r = subprocess.run([TOOL, "compact-book", "VMZ_book.bin", "VMZ_book.zbin"], cwd=f.path,
                           capture_output=True, timeout=120)
        check(r.returncode == 0, "compact-book: %s" % r.stderr)
        r = subprocess.run([TOOL, "expand-book", "VMZ_book.zbin", "expanded.bin"], cwd=f.path,
                           capture_output=True, timeout=120)
        check(r.returncode == 0 and open(f.file("expanded.bin"), "rb").read() == original,
              "vmztool expansion is byte-identical")
        # The engine's first start expands the compact book by itself.
        os.rename(f.file("VMZ_book.bin"), f.file("generated.bin"))
        r = subprocess.run([ENGINE], cwd=f.path, input=b"quit\n", capture_output=True, timeout=120)
        check(r.returncode == 0, "engine start with a compact book: status %d" % r.returncode)
        check(b"Expanding compact book" in r.stdout, "engine announces the expansion")
        check(os.path.exists(f.file("VMZ_book.bin")) and
              open(f.file("VMZ_book.bin"), "rb").read() == original,
              "engine expansion is byte-identical")


def test_shipped_book():
    """The shipped compact book is exactly what our tools make of the
    shipped game collection, and expands back to that book."""
    shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "book")
    games, compact = os.path.join(shipped, "games.pgn"), os.path.join(shipped, "VMZ_book.zbin")
    if not (os.path.exists(games) and os.path.exists(compact)):
        check(False, "shipped book and games are present")
        return
    with Folder() as f:
        shutil.copy(games, f.file("games.pgn"))
        rc, out = run_book(f, "games.pgn")
        check(rc == 0, "shipped games: book generation")
        r = subprocess.run([TOOL, "compact-book", "VMZ_book.bin", "rebuilt.zbin"], cwd=f.path,
                           capture_output=True, timeout=120)
        check(r.returncode == 0 and open(f.file("rebuilt.zbin"), "rb").read() == open(compact, "rb").read(),
              "shipped compact book is rebuilt byte for byte from the shipped games")
        r = subprocess.run([TOOL, "expand-book", compact, "expanded.bin"], cwd=f.path,
                           capture_output=True, timeout=120)
        check(r.returncode == 0 and
              open(f.file("expanded.bin"), "rb").read() == open(f.file("VMZ_book.bin"), "rb").read(),
              "shipped compact book expands to the generated book byte for byte")


def test_engine_plays_the_shipped_book():
    """Twenty games from the start position in one engine: every first move
    is announced as a book move, and they vary (the shipped book has four
    first moves, each met in over a thousand games, so twenty equal choices
    would be a chance far below one in a billion)."""
    shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "book", "VMZ_book.zbin")
    with Folder() as f:
        shutil.copy(shipped, f.file("VMZ_book.zbin"))
        f.write("VMZ.cfg", "USE_LOGFILE 0\n")
        engine = subprocess.Popen([ENGINE], cwd=f.path, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  universal_newlines=True)
        engine.stdin.write("xboard\nprotover 2\n")
        moves = []
        try:
            for game in range(20):
                engine.stdin.write("new\ngo\n")
                engine.stdin.flush()
                listing = None
                while True:
                    line = engine.stdout.readline()
                    if not line:
                        break
                    if line.startswith(" 0 0 0 0 ("):
                        listing = line
                    if line.startswith("My move is: "):
                        moves.append((listing, line.split()[-1]))
                        break
        finally:
            engine.stdin.write("quit\n")
            engine.stdin.close()
            engine.wait(timeout=60)
        check(len(moves) == 20, "twenty first moves played: %d" % len(moves))
        check(all(listing is not None for listing, _ in moves), "every first move is a book move")
        check(len(set(move for _, move in moves)) >= 2, "first moves vary: %s" % [m for _, m in moves])


for test in [test_engine_plays_the_shipped_book, test_shipped_book, test_threshold, test_annotations_crlf_and_star, test_setup_games_and_short_tag_sections,
             test_bad_input, test_round_trip]:
    test()
print("book_generation: %d failures" % len(failures))
sys.exit(1 if failures else 0)

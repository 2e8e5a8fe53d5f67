#!/usr/bin/env python3
"""Whole-program tests of the opening book: `vellamordaine book <pgn>` on
small PGN fixtures, and the round trip PGN -> book -> compact book ->
expansion (by vmztool and by the engine's own first start), which must
give back the book byte for byte.
"""
import os
import shutil
import struct
import unittest

from engine_process import ENGINE, SOURCE_DIR, VMZTOOL as TOOL, EngineProcess, WorkFolder, run_program

SHIPPED = os.path.join(SOURCE_DIR, "book")


def book_entries(path):
    data = open(path, "rb").read()
    assert len(data) % 20 == 0
    return [struct.unpack_from("<IIIHHHH", data, i) for i in range(0, len(data), 20)]


class Folder(WorkFolder):
    def __init__(self):
        super().__init__(prefix="vmzbookgen.")

    def leftovers(self):
        return [n for n in os.listdir(self.path) if n.startswith("VMZ_raw_") or n.endswith(".tmp")]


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


class BookGeneration(unittest.TestCase):
    def check(self, ok, what):
        with self.subTest(what):
            self.assertTrue(ok, what)

    def run_book(self, folder, pgn_name):
        proc = run_program([ENGINE, "book", pgn_name], cwd=folder.path, timeout=300)
        out = proc.stdout.decode("latin-1")
        self.check(proc.returncode in (0, 1), "%s: exit status %d" % (pgn_name, proc.returncode))
        self.check(not folder.leftovers(), "%s: intermediate files left: %s" % (pgn_name, folder.leftovers()))
        return proc.returncode, out

    def book_of(self, pgn_text, name="games.pgn"):
        with Folder() as f:
            f.write(name, pgn_text)
            rc, out = self.run_book(f, name)
            entries = book_entries(f.file("VMZ_book.bin")) if os.path.exists(f.file("VMZ_book.bin")) else None
            return rc, out, entries

    def test_threshold(self):
        rc, out, entries = self.book_of((tags() + PLAIN) * 3 + (tags() + "1. d4 d5 2. c4 1/2-1/2\n\n") * 2)
        self.check(rc == 0, "threshold: status")
        self.check(len(entries) == 6 and all(e[2] == 3 for e in entries),
              "threshold: six moves of three games, none of two: %s" % (entries,))
        c = counters(out)
        self.check(c.get("pgn_total_games") == 5, "threshold: five games read: %s" % c)
        self.check("raw_files 0, raw_entries 24" in out, "threshold: raw statistics line")

    def test_annotations_crlf_and_star(self):
        _, _, plain = self.book_of((tags() + PLAIN) * 3)
        annotated = (tags() + "1. e4 {best by test} e5 (1... c5 (1... e6 2. d4) 2. Nf3 {open\n"
                     "Sicilian}) 2. Nf3\nNc6 3. Bb5 (3. Bc4 Bc5) 3... a6 1-0\n\n") * 3
        _, out, entries = self.book_of(annotated)
        self.check(entries == plain, "comments and nested variations give the plain book")
        _, _, entries = self.book_of(((tags() + PLAIN) * 3).replace("\n", "\r\n"))
        self.check(entries == plain, "CRLF lines give the plain book")
        _, out, entries = self.book_of((tags(result="*") + PLAIN.replace("1-0", "*")) * 3)
        c = counters(out)
        self.check(entries == plain, "'*' ends the moves, those before it are kept")
        self.check(c.get("error_garbage") == 3 and c.get("error_result") == 3, "'*' counted: %s" % c)

    def test_setup_games_and_short_tag_sections(self):
        fen = '[FEN "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"]\n'
        setup = ('[SetUp "1"]\n' + fen + tags()[len('[Event "t"]\n'):]) + PLAIN
        first = fen + tags() + PLAIN  # the FEN tag opens the tag section
        rc, out, entries = self.book_of((tags() + PLAIN) + setup * 3 + first * 3)
        c = counters(out)
        self.check(c.get("error_setboard") == 6, "FEN/SetUp games skipped and counted: %s" % c)
        self.check(c.get("pgn_total_games") == 1, "only the plain game is read: %s" % c)
        # One game gives no move three times: an error, and no empty book.
        self.check(rc == 1 and entries is None, "no entries from set-up games: %d %s" % (rc, entries))
        self.check("tellusererror No move occurs in 3 of the 1 games of games.pgn; "
                   "VMZ_book.bin is left as it was" in out, "no entries: message")

        two_tags = ('[White "a"]\n[Black "b"]\n\n' + PLAIN) * 4
        rc, out, entries = self.book_of(two_tags)
        self.check(counters(out).get("pgn_total_games") == 0, "two tag lines are no game")
        self.check(rc == 1 and entries is None, "two tag lines: no book")
        # ... but they are counted, once per game, and the user told why.
        self.check(counters(out).get("error_few_tags") == 4, "two tag lines counted: %s" % counters(out))
        self.check("tellusererror No games found in games.pgn; VMZ_book.bin is left as it was; "
                   "4 games skipped (with fewer than three tag lines)" in out, "two tag lines: message")
        rc, out, _ = self.book_of(PLAIN * 2 + (tags() + PLAIN) * 3 + '[Event "one tag"]\n' + PLAIN)
        self.check(rc == 0 and counters(out).get("error_few_tags") == 2 and
                   counters(out).get("pgn_total_games") == 3, "moves without tags: %s" % counters(out))
        _, out, _ = self.book_of((tags() + PLAIN) * 3)
        self.check("error_few_tags" not in out, "no line for a count of 0")

    def test_bad_input(self):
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
        _, _, plain = self.book_of((tags() + PLAIN) * 3)
        for name, data in cases.items():
            rc, out, entries = self.book_of(data)
            if name == "empty":
                self.check(rc == 1 and entries is None, "empty: an error, no book: %d" % rc)
                self.check("tellusererror No games found in games.pgn; VMZ_book.bin is left as it was"
                           in out, "empty: message")
                continue
            self.check(rc == 0, "%s: status %d" % (name, rc))
            c = counters(out)
            self.check("pgn_total_games" in c, "%s: statistics printed" % name)
            if name in ("garbage", "truncated", "non-ascii", "long line"):
                self.check(entries == plain, "%s: the good games still make the book" % name)
            if name == "long line":
                self.check(c.get("error_long_line") == 1, "long line counted: %s" % c)
            if name == "long movetext":
                # Four positions repeat: 3 games x 10 cycles within 40 plies.
                self.check(entries is not None and [e[2] for e in entries] == [30] * 4,
                      "long movetext: 40 plies read: %s" % (entries,))
            if name == "comment into tags":
                self.check(c.get("error_comment") == 1 and entries == plain, "comment into tags: %s" % c)
            if name == "variation into tags":
                self.check(c.get("error_variant") == 1 and entries == plain, "variation into tags: %s" % c)
            if name == "null move":
                self.check(c.get("error_illegal") == 3 and len(entries) == 1, "null is no move: %s" % c)
            if name == "illegal":
                self.check(c.get("error_illegal") == 3 and len(entries) == 2, "illegal move ends the game: %s" % c)

        with Folder() as f:
            f.write("VMZ_book.bin", b"previous book")
            rc, out = self.run_book(f, "missing.pgn")
            self.check(rc == 1, "missing file: status")
            self.check("Failed to open pgnfile: missing.pgn" in out, "missing file: message")
            self.check(open(f.file("VMZ_book.bin"), "rb").read() == b"previous book", "missing file: book kept")

        # A README given as the collection leaves a real book as it was.
        with Folder() as f:
            f.write("games.pgn", (tags() + PLAIN) * 3)
            self.run_book(f, "games.pgn")
            book = open(f.file("VMZ_book.bin"), "rb").read()
            f.write("README", "Vellamordaine\n=============\n\nA chess engine.\n")
            rc, out = self.run_book(f, "README")
            self.check(rc == 1 and "No games found in README" in out, "README: error %d" % rc)
            self.check(open(f.file("VMZ_book.bin"), "rb").read() == book, "README: book kept")

    def test_a_new_book_keeps_the_previous_one_and_ends_with_a_summary(self):
        fen = '[FEN "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"]\n'
        pgn = ((tags() + PLAIN) * 3 + (tags() + "1. d4 d5 2. Ke3 1-0\n\n") * 3 + tags() + "1. c4 1-0\n\n" +
               '[White "a"]\n[Black "b"]\n\n' + PLAIN + fen + tags() + PLAIN)
        summary = ["Book summary:",
                   "  games read: 7 (3 ended early at a move or text that could not be read; "
                   "their moves before it are used)",
                   "  games skipped: 2 (1 with a FEN or SetUp tag, 1 with fewer than three tag lines)",
                   "  positions: 25 (9 different)",
                   "  entries written: 8 (moves played in at least 3 games)"]
        with Folder() as f:
            f.write("games.pgn", pgn)
            rc, out = self.run_book(f, "games.pgn")
            lines = out.splitlines()
            self.check(rc == 0, "first book: status")
            self.check(lines[-6:] == summary + ["  book: VMZ_book.bin (there was no previous book)"],
                       "first book: summary %s" % lines[-6:])
            self.check(not os.path.exists(f.file("VMZ_book.bin.bak")), "first book: nothing to keep")
            first = f.read("VMZ_book.bin", binary=True)
            self.check(len(book_entries(f.file("VMZ_book.bin"))) == 8, "first book: entries")

            f.write("games.pgn", (tags() + PLAIN) * 3)
            rc, out = self.run_book(f, "games.pgn")
            self.check(rc == 0 and out.splitlines()[-1] ==
                       "  book: VMZ_book.bin (the previous one is kept as VMZ_book.bin.bak)",
                       "second book: summary %s" % out.splitlines()[-6:])
            self.check(f.read("VMZ_book.bin.bak", binary=True) == first, "second book: previous kept")
            self.check(len(book_entries(f.file("VMZ_book.bin"))) == 6, "second book: entries")

            # A run that writes no book touches neither file.
            second = f.read("VMZ_book.bin", binary=True)
            f.write("empty.pgn", "")
            rc, _ = self.run_book(f, "empty.pgn")
            self.check(rc == 1 and f.read("VMZ_book.bin", binary=True) == second and
                       f.read("VMZ_book.bin.bak", binary=True) == first, "failed run: both kept")

        # A previous book that cannot be kept aside stays where it is, and
        # the new one is not written.
        with Folder() as f:
            f.write("VMZ_book.bin", b"previous book")
            os.mkdir(f.file("VMZ_book.bin.bak"))
            f.write(os.path.join("VMZ_book.bin.bak", "inside"), "x")
            f.write("games.pgn", (tags() + PLAIN) * 3)
            rc, out = self.run_book(f, "games.pgn")
            self.check(rc == 1 and "tellusererror Failed to write file VMZ_book.bin.bak; VMZ_book.bin is left "
                       "as it was" in out, "backup refused: message %d" % rc)
            self.check(f.read("VMZ_book.bin", binary=True) == b"previous book", "backup refused: book kept")

        # Under another BOOK_NAME the previous book is kept beside that name.
        with Folder() as f:
            f.write("VMZ.cfg", "BOOK_NAME mine.bin\n")
            f.write("mine.bin", b"previous book")
            f.write("games.pgn", (tags() + PLAIN) * 3)
            rc, out = self.run_book(f, "games.pgn")
            self.check(rc == 0 and f.read("mine.bin.bak", binary=True) == b"previous book" and
                       not os.path.exists(f.file("VMZ_book.bin.bak")), "BOOK_NAME: %s kept" % os.listdir(f.path))
            self.check(out.splitlines()[-1] == "  book: mine.bin (the previous one is kept as mine.bin.bak)",
                       "BOOK_NAME: summary")

    def test_round_trip(self):
        with Folder() as f:
            games = run_program([TOOL, "random-games", "1500", "7"], timeout=120)
            self.check(games.returncode == 0, "random-games runs")
            f.write("games.pgn", games.stdout)
            rc, out = self.run_book(f, "games.pgn")
            original = open(f.file("VMZ_book.bin"), "rb").read()
            self.check(rc == 0 and len(original) > 2000, "round trip: a book of some size (%d bytes)" % len(original))
            r = run_program([TOOL, "compact-book", "VMZ_book.bin", "VMZ_book.zbin"], cwd=f.path,
                            timeout=120)
            self.check(r.returncode == 0, "compact-book: %s" % r.stderr)
            r = run_program([TOOL, "expand-book", "VMZ_book.zbin", "expanded.bin"], cwd=f.path,
                            timeout=120)
            self.check(r.returncode == 0 and open(f.file("expanded.bin"), "rb").read() == original,
                  "vmztool expansion is byte-identical")
            # The engine's first start expands the compact book by itself.
            os.rename(f.file("VMZ_book.bin"), f.file("generated.bin"))
            r = run_program([ENGINE], cwd=f.path, input=b"quit\n", timeout=120)
            self.check(r.returncode == 0, "engine start with a compact book: status %d" % r.returncode)
            self.check(b"Expanding compact book" in r.stdout, "engine announces the expansion")
            self.check(os.path.exists(f.file("VMZ_book.bin")) and
                  open(f.file("VMZ_book.bin"), "rb").read() == original,
                  "engine expansion is byte-identical")

    def test_shipped_book(self):
        """The shipped compact book is exactly what our tools make of the
        shipped game collection, and expands back to that book."""
        games, compact = os.path.join(SHIPPED, "games.pgn"), os.path.join(SHIPPED, "VMZ_book.zbin")
        if not (os.path.exists(games) and os.path.exists(compact)):
            self.check(False, "shipped book and games are present")
            return
        with Folder() as f:
            shutil.copy(games, f.file("games.pgn"))
            rc, out = self.run_book(f, "games.pgn")
            self.check(rc == 0, "shipped games: book generation")
            r = run_program([TOOL, "compact-book", "VMZ_book.bin", "rebuilt.zbin"], cwd=f.path,
                            timeout=120)
            self.check(r.returncode == 0 and open(f.file("rebuilt.zbin"), "rb").read() == open(compact, "rb").read(),
                  "shipped compact book is rebuilt byte for byte from the shipped games")
            r = run_program([TOOL, "expand-book", compact, "expanded.bin"], cwd=f.path, timeout=120)
            self.check(r.returncode == 0 and
                  open(f.file("expanded.bin"), "rb").read() == open(f.file("VMZ_book.bin"), "rb").read(),
                  "shipped compact book expands to the generated book byte for byte")

    def test_engine_plays_the_shipped_book(self):
        """Twenty games from the start position in one engine: every first move
        is announced as a book move, and they vary (the shipped book has four
        first moves, each met in over a thousand games, so twenty equal choices
        would be a chance far below one in a billion)."""
        with Folder() as f:
            shutil.copy(os.path.join(SHIPPED, "VMZ_book.zbin"), f.file("VMZ_book.zbin"))
            f.write("VMZ.cfg", "USE_LOGFILE 0\n")
            engine = EngineProcess(f.path)
            engine.send("xboard", "protover 2")
            moves = []
            try:
                for game in range(20):
                    engine.send("new", "go")
                    listing = None
                    while True:
                        line = engine.next_line()
                        if line.startswith(" 0 0 0 0 ("):
                            listing = line
                        if line.startswith("My move is: "):
                            moves.append((listing, line.split()[-1]))
                            break
            finally:
                engine.send("quit")
                engine.finish(timeout=60)
                engine.close()
            self.check(len(moves) == 20, "twenty first moves played: %d" % len(moves))
            self.check(all(listing is not None for listing, _ in moves), "every first move is a book move")
            self.check(len(set(move for _, move in moves)) >= 2, "first moves vary: %s" % [m for _, m in moves])


if __name__ == "__main__":
    unittest.main()

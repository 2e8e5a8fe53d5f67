#!/usr/bin/env python3
"""Whole-program tests of what an xboard interface expects beyond the bare
game: the feature line and the settings it announces (ping, option, memory,
egtpath, cores), xboard's mate scores and move-only lines in the thinking
output, hints and book lists that never disturb a search, an analysis that
ends by itself, move numbers after setboard, strict move syntax, and book
learning that credits the engine with its own moves only.
"""
import os
import re
import time
import unittest

from engine_process import ENGINE, WorkFolder, program_path, run_program, run_tool

from xboard_engine import BOOK_PGN, MOVE_LINE, XboardEngine

THINKING = re.compile(r"^ *(\d+) +(-?\d+) +(\d+) +(\d+) +(.*)$")
COORDINATE = re.compile(r"^[a-h][1-8][a-h][1-8](=[QRBN])?$")
# White mates at once: Ra8#.
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"
# Black's one move, Kb8, is answered by Rh8#.
MATED_IN_ONE = "k7/8/1K6/8/8/8/8/7R b - - 0 1"


class Case(unittest.TestCase):
    def start(self, config="", **kwargs):
        engine = XboardEngine(config=config, **kwargs)
        self.addCleanup(engine.close)
        # Ten seconds a game: searches of a fraction of a second.
        engine.send("xboard", "protover 2", "new", "level 0 0:10 0", "post", "time 1000", "otim 1000")
        return engine

    def quit(self, engine):
        engine.send("quit")
        self.assertEqual(engine.finish(), 0)

    def thinking_lines(self, lines):
        return [m for m in (THINKING.match(l) for l in lines) if m]


class Features(Case):
    def test_feature_line_and_options(self):
        e = self.start()
        features = next(l for l in e.lines if l.startswith("feature setboard"))
        for feature in ("ping=1", "memory=1", "smp=1", 'egt="ztv"', "setboard=1", "usermove=1",
                        "done=0"):
            self.assertIn(feature, features.split(), features)
        options = [l for l in e.lines if l.startswith("feature option=")]
        names = [re.match(r'feature option="(.+?) -(spin|file|path) ', l).group(1) for l in options]
        self.assertEqual(names, ["Hash", "Book File", "ZTV Path", "Claim Draws", "Log Level"])
        self.assertIn('feature option="Hash -spin 12 1 1536"', options)
        self.assertIn('feature option="Claim Draws -spin 2 0 2"', options)
        # The options come before "feature done=1", which ends the list.
        self.assertLess(e.lines.index(options[-1]), e.lines.index("feature done=1"))
        self.quit(e)

    def test_ping_is_answered_in_order(self):
        e = self.start()
        e.send("force", "usermove e2e4", "ping 17", "usermove e7e5", "ping 18")
        e.expect("pong 17")
        e.expect("pong 18")
        e.send("ping")
        e.expect("pong ")
        self.quit(e)

    def test_pong_waits_for_the_move_it_was_sent_behind(self):
        # "?" and "ping" together: the move comes first, then the pong.
        e = self.start()
        e.send("level 0 100 0", "time 600000", "otim 600000", "go")
        e.expect(THINKING)
        e.send("?", "ping 5")
        e.expect("pong 5", timeout=20)
        self.assertTrue(any(MOVE_LINE.match(l) for l in e.lines), e.lines[-6:])
        moved = next(i for i, l in enumerate(e.lines) if MOVE_LINE.match(l))
        self.assertLess(moved, e.lines.index("pong 5"))
        self.quit(e)

    def test_options_apply_at_once(self):
        e = self.start()
        e.send("option Hash=1")
        self.assertTrue(e.log_has("calloc transposition table: 32771*24 bytes"))
        # memory: 64 MB less the pawn hash (5 MB) and the tables' cache (5 MB).
        e.send("memory 64")
        self.assertTrue(e.log_has("calloc transposition table: 2097155*24 bytes"))
        self.assertTrue(e.log_has("memory 64 MB: transposition table 48 MB"))
        # The same memory again before the next game keeps the table.
        e.send("memory 64", "new", "done-with-memory")
        self.assertTrue(e.log_has("Illegal command(done-with-memory)"))
        self.assertEqual(e.log().count("calloc transposition table: 2097155*24 bytes"), 1)
        # Draw claims: a bare-kings position is claimed only at level 1 or more.
        for level, claimed in (("0", False), ("1", True)):
            e.send("option Claim Draws=" + level, "force", "setboard 4k3/8/8/8/8/8/3q4/4K3 w - -",
                   "usermove e1d2")
            e.ping(4)
            self.assertEqual(e.lines[-2] == "1/2-1/2 {Draw by insufficient material}", claimed,
                             e.lines[-4:])
        # Log level 0: nothing more reaches VMZ.log.
        e.send("before-level-0", "option Log Level=0", "after-level-0")
        e.expect("Illegal command(after-level-0)")
        cases = [("option Hash=lots", "tellusererror Hash: not a number of megabytes: lots"),
                 ("option Claim Draws=x", "tellusererror Claim Draws: expected 0, 1 or 2"),
                 ("option Nothing=1", "Error (no such option): option Nothing=1"),
                 ("option Hash", "Error (option without a value): option Hash"),
                 ("memory -3", "Error (bad memory size): memory -3"),
                 ("cores many", "Error (bad number of cores): cores many")]
        for line, answer in cases:
            e.send(line)
            e.expect(answer)
        e.send("cores 4")
        e.ping(6)
        self.assertNotIn("Illegal command(cores 4)", e.lines)
        self.quit(e)
        log = e.log()
        self.assertIn("Illegal command(before-level-0)", log)
        self.assertNotIn("after-level-0", log)

    def test_book_file_option_loads_the_book(self):
        e = self.start()
        e.work.write("games.pgn", BOOK_PGN)
        built = run_program([ENGINE, "book", "games.pgn"], cwd=e.work.path, timeout=120)
        self.assertEqual(built.returncode, 0)
        os.rename(e.work.file("VMZ_book.bin"), e.work.file("other.bin"))
        e.send("bk")
        e.expect(" no book moves")
        e.send("option Book File=other.bin", "bk")
        e.expect(" e4 3 ")
        e.send("option Book File=missing.bin", "bk")
        e.expect("tellusererror Book File: cannot open missing.bin, keeping other.bin")
        e.expect(" e4 3 ")
        self.quit(e)

    def test_egtpath_opens_tables_while_none_were_found(self):
        with WorkFolder(prefix="vmzxb-tables.") as tables:
            built = run_tool("ztv-build", "KQK", "--out", tables.path, timeout=300)
            self.assertEqual(built.returncode, 0, built.stderr)
            e = self.start()  # its default folder, ./ZTV/, does not exist
            folder = program_path(tables.path)
            e.send("egtpath nalimov /somewhere", "egtpath ztv " + folder)
            self.assertTrue(e.log_has("Endgame tables: up to 3 men (%s)" % folder), e.log()[-400:])
            # Once tables are in use, another folder is refused, and said so once
            # although xboard sends its path before every game.
            for _ in range(2):
                e.send("egtpath ztv " + program_path(e.work.path), "new")
            e.ping(2)
            # The same folder again is no change at all.
            e.send("egtpath ztv " + folder)
            e.ping(3)
            refusals = [l for l in e.lines if l.startswith("tellusererror egtpath:")]
            self.assertEqual(len(refusals), 1, refusals)
            self.quit(e)


class ThinkingOutput(Case):
    def analyse(self, e, fen):
        e.send("force", "setboard " + fen, "analyze")
        line = e.expect(THINKING)
        e.send("exit")
        e.ping(1)
        return line

    def test_mate_scores_in_xboard_form(self):
        cases = [(MATE_IN_ONE, None, "100001", "a1a8"),
                 (MATED_IN_ONE, None, "-100001", "a8b8 h1h8"),
                 (MATE_IN_ONE, "CLASSIC_MATE_SCORES 1\n", "32766", "a1a8")]
        for fen, config, score, line in cases:
            with self.subTest(fen=fen, config=config):
                e = self.start(config=config)
                self.analyse(e, fen)
                final = self.thinking_lines(e.lines)[-1]
                self.assertEqual((final.group(2), final.group(5)), (score, line))
                self.quit(e)

    def test_the_line_holds_only_moves(self):
        # The mate's marker word, fail-high marks and the speed stay in the log.
        e = self.start()
        self.analyse(e, MATE_IN_ONE)
        e.send("force", "new", "st 1", "go")
        e.move()
        e.ping(2)
        lines = self.thinking_lines(e.lines)
        self.assertGreater(len(lines), 1)
        for m in lines:
            for word in m.group(5).split():
                self.assertRegex(word, COORDINATE, m.group(0))
        self.quit(e)
        self.assertRegex(e.log(), r"\n +1 +32766 +\d+ +\d+ +a1a8 #")


class HintAndBook(Case):
    def test_hint_without_pondering(self):
        e = self.start(book=True)
        # Before any search: a short search of the position answers.
        e.send("force", "usermove e2e4", "usermove c7c5", "hint")
        self.assertRegex(e.expect(re.compile(r"^Hint: (\S+)$")).group(1), COORDINATE)
        # After the engine's own search: the reply it expects.
        e.send("go")
        e.move()
        e.send("hint")
        hint = e.expect(re.compile(r"^Hint: (\S+)$")).group(1)
        self.assertRegex(hint, COORDINATE)
        e.send("usermove " + hint)
        e.move()
        self.assertNotIn("Illegal move: " + hint, e.lines)
        self.quit(e)

    def test_bk_and_hint_never_disturb_the_ponder_search(self):
        e = self.start(book=True)
        e.send("hard", "force", "usermove d2d4", "go")
        e.move()
        expected = e.expect(re.compile(r"^DEBUG ponder_move: (\S+)$")).group(1)
        time.sleep(0.5)
        e.send("bk", "hint", "ping 9")
        e.expect(" no book moves")
        e.expect("Hint: " + expected)
        e.expect("pong 9")  # answered during the ponder search
        e.send("usermove " + expected)
        e.expect("DEBUG Ponder worked!")
        e.move()
        self.assertNotIn("DEBUG Ponder failed.", e.lines)
        self.quit(e)

    def test_finished_analysis_stays_finished(self):
        e = self.start()
        e.send("force", "setboard " + MATE_IN_ONE, "analyze")
        e.expect(THINKING)
        time.sleep(0.5)
        e.ping(1)
        searched = len(self.thinking_lines(e.lines))
        # xboard asks for the status every two seconds: no new search each time.
        for _ in range(3):
            e.send(".")
            e.expect(re.compile(r"^stat01: "))
        e.ping(2)
        self.assertEqual(len(self.thinking_lines(e.lines)), searched)
        # A new position is analysed again.
        e.send("usermove h2h3")
        m = e.expect(THINKING)
        self.assertNotEqual(m.group(5), "a1a8")
        e.send("exit")
        self.quit(e)


class GameRecord(Case):
    def test_setboard_move_numbers_follow_the_fen(self):
        cases = [("r5k1/5ppp/8/8/8/8/8/6K1 b - - 3 37", 37),
                 ("r5k1/5ppp/8/8/8/8/8/6K1 w - - 0 12", 12),
                 ("r5k1/5ppp/8/8/8/8/8/6K1 b - -", 1)]
        for fen, number in cases:
            with self.subTest(fen=fen):
                e = self.start()
                e.send("force", "setboard " + fen, "go")
                self.assertEqual(e.move()[0], number)
                self.quit(e)

    def test_four_field_fen_with_en_passant_square(self):
        e = self.start()
        e.send("force", "setboard rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
               "usermove d4e3")
        e.ping(1)
        self.assertFalse([l for l in e.lines if l.startswith(("Error", "Illegal", "tellusererror"))],
                         e.lines[-4:])
        self.quit(e)

    def test_usermove_with_trailing_text_is_illegal(self):
        e = self.start()
        for text in ("g1f3junk", "g1f3 x", "e2e4e", "g1f3q"):
            e.send("usermove " + text)
            e.expect("Illegal move: " + text)
        e.send("force", "usermove g1f3 ", "usermove g8f6")
        e.ping(1)
        self.assertEqual(sum(1 for l in e.lines if l.startswith("Illegal move")), 4)
        self.quit(e)

    def test_learning_skips_moves_the_user_entered(self):
        # 1. e4 is the user's (force mode); 1... e5 too; the engine then plays
        # 2. Nf3 from the book and wins: only Nf3 learns the win.
        e = self.start(book=True)
        e.send("force", "usermove e2e4", "usermove e7e5", "go")
        self.assertEqual(e.move(), (2, "g1f3"))
        e.send("result 1-0 {White wins}")
        e.expect("Won game with min score 0 {0}")
        e.send("new", "bk")
        e.expect(" e4 3 ")
        e.send("force", "usermove e2e4", "usermove e7e5", "bk")
        e.expect(" Nf3 3(+1-0=0) ")
        self.quit(e)


if __name__ == "__main__":
    unittest.main()

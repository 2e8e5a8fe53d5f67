#!/usr/bin/env python3
"""Whole-program protocol tests: the real engine over pipes, each session in
a fresh working directory with a small opening book, playing scripted
xboard sessions and checking the exact reply lines.
"""
import os
import re
import signal
import time
import unittest

from engine_process import WINDOWS, EngineProcess, WorkFolder
from xboard_engine import MOVE_LINE, XboardEngine


class Session(unittest.TestCase):
    def start(self, book=False, config=None):
        engine = XboardEngine(config=config, book=book)
        self.addCleanup(engine.close)
        engine.send("xboard", "protover 2", "new", "level 40 5 0", "post", "time 3000", "otim 3000")
        return engine

    def quit(self, engine):
        engine.send("quit")
        self.assertEqual(engine.finish(), 0)


class GamePlay(Session):
    def test_go_from_book_then_search(self):
        e = self.start(book=True)
        e.send("go")
        e.expect(" 0 0 0 0 ( e4 3 )")
        self.assertEqual(e.move(), (1, "e2e4"))
        e.send("usermove e7e5")
        e.expect(" 0 0 0 0 ( Nf3 3 )")
        self.assertEqual(e.move(), (2, "g1f3"))
        e.send("usermove a7a6")  # out of book: a search with thinking lines
        number, _ = e.move()
        self.assertEqual(number, 3)
        self.quit(e)

    def test_analysis_searches_book_positions(self):
        e = self.start(book=True)
        e.send("analyze")
        e.expect(re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ "))
        e.send("exit")
        e.sync()
        self.assertFalse(any(l.startswith(" 0 0 0 0 (") for l in e.lines))
        self.quit(e)

    def test_bk_lists_the_book_moves(self):
        e = self.start(book=True)
        e.send("bk")
        e.expect(" e4 3 ")
        e.send("force", "usermove d2d4", "bk")
        e.expect(" no book moves")
        self.quit(e)

    def test_fixed_depth_and_time_per_move(self):
        # A clock worth half a minute per move: only "sd" or "st" end the
        # search within seconds.
        e = self.start()
        for limit, reply in (("sd 4", "e2e4"), ("st 1", "d2d4")):
            with self.subTest(limit=limit):
                e.send("new", "sd 0", "st 0", limit, "level 0 100 0", "time 600000", "otim 600000")
                e.sync()
                t = time.time()
                e.send("usermove " + reply)
                e.move()
                self.assertLess(time.time() - t, 6)
        self.quit(e)

    def test_engine_answers_as_black_and_rejects_bad_moves(self):
        e = self.start()
        for bad in ("e2e5", "e2", "", "z9z9", "e7e5", "e2e4q", "e2e"):
            e.send("usermove " + bad if bad else "usermove")
            e.expect("Illegal move: %s" % bad)
        e.send("usermove e2e4")
        number, reply = e.move()
        self.assertEqual(number, 1)
        self.assertRegex(reply, "^[a-h][78]")
        self.quit(e)

    def test_promotion_piece_is_honoured(self):
        # Black king a8 in the corner: c8=Q and c8=R mate, c8=N and c8=B do not
        # (the pawns keep the material sufficient).
        cases = [("c7c8", "1-0 {White mates}"), ("c7c8q", "1-0 {White mates}"),
                 ("c7c8r", "1-0 {White mates}"), ("c7c8n", None), ("c7c8b", None)]
        for text, result in cases:
            with self.subTest(move=text):
                e = self.start()
                e.send("force", "setboard k7/2P4p/1K6/8/8/8/7P/8 w - -", "usermove " + text)
                e.sync()
                self.assertEqual("1-0 {White mates}" in e.lines, result is not None)
                if result is None:
                    e.send("go")
                    self.assertEqual(e.move()[0], 1)
                self.quit(e)

    def test_undo_and_remove(self):
        e = self.start()
        e.send("force", "usermove e2e4", "usermove e7e5", "undo", "usermove e7e5",
               "remove", "usermove e7e5", "usermove e2e4", "undo", "undo", "undo", "usermove d2d4")
        e.sync()
        self.assertEqual([l for l in e.lines if l.startswith("Illegal move")], ["Illegal move: e7e5"])
        e.send("go")
        self.assertEqual(e.move()[0], 1)
        self.quit(e)

    def test_setboard_then_go_counts_moves_from_black(self):
        e = self.start()
        e.send("force", "setboard 3r2k1/8/8/8/8/8/5PPP/6K1 b - -", "go")
        self.assertEqual(e.move(), (1, "d8d1"))
        e.expect("0-1 {Black mates}")
        self.quit(e)

    def test_a_mate_line_sent_early_is_not_blanked_in_the_next_search(self):
        # The mate is found and posted within the first tenth of a second;
        # the blank line that replaces an early line superseded unseen
        # belongs to that search only, never to the next one.
        e = self.start()
        e.send("force", "setboard 3r2k1/8/8/8/8/8/5PPP/6K1 b - -", "go")
        e.expect(re.compile(r"^ *1 +-?1000\d\d +\d+ +\d+ "))
        e.move()
        e.expect("0-1 {Black mates}")
        first = len(e.lines)
        e.send("new", "force", "setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -",
               "sd 3", "go")
        e.move()
        self.assertNotIn(" 0 0 0 0 ", e.lines[first:])
        self.quit(e)

    def test_bad_setboard_keeps_the_game(self):
        e = self.start()
        e.send("force", "usermove e2e4")
        for fen in ("garbage", "8/8/8/8 w - -", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -", ""):
            e.send("setboard " + fen)
            e.expect("Error (illegal position): setboard %s" % fen)
        # Still the same game: Black to move after 1. e4, and undo replays it.
        e.send("usermove e7e5", "undo", "undo", "usermove e2e4", "usermove e7e5", "go")
        self.assertEqual(e.move()[0], 2)
        self.assertNotIn("Illegal move: e7e5", e.lines)
        self.quit(e)

    def test_move_now_during_search(self):
        e = self.start()
        e.send("level 0 100 0", "time 600000", "otim 600000", "go")
        e.expect(re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ "))  # a thinking line: the search runs
        t = time.time()
        e.send("?")
        e.move(timeout=10)
        self.assertLess(time.time() - t, 8)
        self.quit(e)

    def test_quit_during_search(self):
        e = self.start()
        e.send("level 0 100 0", "time 600000", "otim 600000", "go")
        e.expect(re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ "))
        e.send("quit")
        self.assertEqual(e.finish(timeout=10), 0)
        self.assertFalse(any(MOVE_LINE.match(l) for l in e.lines))

    def test_analyze_status_and_exit(self):
        e = self.start()
        e.send("analyze")
        e.expect(re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ "))
        e.send(".")
        m = e.expect(re.compile(r"^stat01: (\d+) (\d+) (\d+) (\d+) (\d+)$"))
        self.assertEqual(int(m.group(5)), 20)
        self.assertLessEqual(int(m.group(4)), 20)
        e.send(".")  # the analysis goes on
        e.expect(re.compile(r"^stat01: "))
        e.send("exit", "usermove e2e4")
        e.sync()
        self.assertFalse(any(MOVE_LINE.match(l) for l in e.lines))
        self.quit(e)

    def test_lines_with_nothing_to_do_never_stop_a_search(self):
        e = self.start()
        e.send("analyze")
        e.expect(re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ "))
        e.send("xboard", "", "accepted setboard", "null", "protover 2", "usermove e2e5", "time 100")
        e.expect("Illegal move: e2e5")
        e.sync()
        e.send("exit")  # the one line that stops this analysis
        self.quit(e)
        with open(os.path.join(e.folder, "VMZ.log"), encoding="latin-1") as f:
            log = f.read()
        self.assertIn("Ponder fail 1\n", log)

    def test_result_lines(self):
        e = self.start()
        e.send("result 1-0 {White wins}")
        e.expect("Results recieved 1")
        e.expect("Lost game with max score 0 {0}")
        e.send("result 0-1 {Black wins}")
        e.expect("Results recieved 2")
        e.expect("Won game with min score 0 {0}")
        e.send("result 1/2-1/2 {agreed}")
        e.expect("Results recieved 3")
        e.expect("Drawn game with min/max score [0, 0] {0, 0}")
        e.send("result *", "result")
        e.expect("Results recieved 4")
        e.expect("Results recieved 5")
        e.sync()
        self.assertEqual(sum(1 for l in e.lines if " game with " in l), 3)
        self.quit(e)

    def test_draw_offer_refused_early_and_game_goes_on(self):
        e = self.start()
        e.send("draw", "usermove e2e4")
        e.move()
        self.assertNotIn("offer draw", e.lines)
        self.quit(e)


    def test_draw_offered_and_accepted_in_a_dead_position(self):
        # Blocked pawns and bare kings, 80 plies into the game: a level score
        # makes the engine offer a draw once and accept the opponent's offer.
        e = self.start(config="CLAIM_DRAWS 0\n")
        shuffle = ["e1d1", "e8d8", "d1e1", "d8e8"]
        e.send("force", "setboard 4k3/8/8/1p1p1p1p/1P1P1P1P/8/8/4K3 w - -",
               *["usermove " + shuffle[i % 4] for i in range(80)])
        e.send("draw")
        e.sync()
        self.assertNotIn("offer draw", e.lines)
        e.send("go")
        self.assertEqual(e.move()[0], 41)
        e.expect("offer draw")
        e.sync()
        e.send("draw")
        e.expect("offer draw")
        self.quit(e)

class Pondering(Session):
    def ponder_start(self):
        e = self.start()
        e.send("hard", "go")
        e.move()
        # Pondering starts on the reply the engine expects; "hint" names it.
        expected = e.expect(re.compile(r"^DEBUG ponder_move: (\S+)$")).group(1)
        e.send("hint")
        e.expect("Hint: " + expected)
        return e, expected

    def test_ponder_hit_moves_without_new_search(self):
        e, hint = self.ponder_start()
        e.send("usermove " + hint)
        e.expect("DEBUG Ponder worked!")
        self.assertEqual(e.move()[0], 2)
        self.quit(e)

    def test_ponder_miss_plays_the_real_move(self):
        e, hint = self.ponder_start()
        other = "a7a6" if hint != "a7a6" else "h7h6"
        e.send("usermove " + other)
        e.expect("DEBUG Ponder failed.")
        self.assertEqual(e.move()[0], 2)
        # The game holds the real move: Black's a- or h-pawn already moved.
        e.send("force", "usermove " + other)
        e.expect("Illegal move: " + other)
        self.quit(e)


    def test_ponder_search_that_ends_early_waits_for_the_reply(self):
        # Re8+ leaves Black one reply; the ponder search after it finds the
        # mate at once and then waits for the opponent's move.
        e = self.start()
        e.send("hard", "force", "setboard 3r3k/6pp/8/8/8/8/4RPPP/4R1K1 w - -", "go")
        self.assertEqual(e.move(), (1, "e2e8"))
        e.expect("DEBUG ponder_move: d8e8")
        time.sleep(1)
        e.send("usermove d8e8")
        e.expect("DEBUG Ponder worked!")
        self.assertEqual(e.move(), (2, "e1e8"))
        e.expect("1-0 {White mates}")
        self.assertNotIn("DEBUG Ponder failed.", e.lines)
        self.quit(e)

class Console(unittest.TestCase):
    """A user at a console, who sends no "protover": moves may be typed
    bare, as the protocol's first version sends them."""

    def test_bare_moves_before_protover(self):
        with WorkFolder(prefix="vmzproto.") as folder:
            folder.empty_book()
            e = EngineProcess(folder.path)
            self.addCleanup(e.close)
            e.send("force", "e2e4", "e2e5", "help")
            e.expect("Illegal move: e2e5")
            e.expect(re.compile(r"^telluser This program requires winboard to operate\. .*usermove e2e4"))
            e.send("usermove e2e4")  # played already: the pawn is on e4
            e.expect("Illegal move: e2e4")
            # After "protover" moves come as usermove only.
            e.send("protover 2", "e7e5", "usermove e7e5", "usermove e7e5")
            e.expect("Illegal command(e7e5)")
            e.expect("Illegal move: e7e5")
            self.assertNotIn("Illegal command(e2e4)", e.lines)
            self.assertEqual(e.lines.count("Illegal move: e7e5"), 1)
            e.send("quit")
            self.assertEqual(e.finish(), 0)


class BadInput(Session):
    def test_unknown_and_garbage(self):
        e = self.start()
        e.send("foo bar", "pong 7", "edit", "levelx", "level 40 x", "level", "time nan",
               "otim inf", "time", "st abc", "sd -")
        e.expect("Illegal command(foo bar)")
        e.expect("Illegal command(pong 7)")
        e.expect("Illegal command(edit)")
        for _ in range(3):
            e.expect("error parsing level command")
        e.expect("Error (bad clock value): time nan")
        e.expect("Error (bad clock value): otim inf")
        e.expect("Error (bad clock value): time ")
        e.expect("Error (bad time per move): st abc")
        e.expect("Error (bad depth): sd -")
        # The same game goes on with a sane clock.
        e.send("level 40 5 0", "time 3000", "otim 3000", "usermove e2e4")
        self.assertEqual(e.move()[0], 1)
        self.quit(e)

    def test_over_long_line_is_cut_and_its_tail_dropped(self):
        e = self.start()
        e.send("x" * 1100 + " quit usermove e2e4", "usermove d2d4")
        e.expect(re.compile(r"^Illegal command\(x{1000,}$"))
        self.assertEqual(e.move()[0], 1)
        self.assertEqual(sum(1 for l in e.lines if l.startswith("Illegal")), 1)
        self.quit(e)

    def test_crlf_and_last_line_without_feed(self):
        e = self.start()
        e.send(raw=b"force\r\nusermove e2e4\r\nusermove e7e5\r\nquit")
        self.assertEqual(e.finish(), 0)
        self.assertFalse(any(l.startswith("Illegal") for l in e.lines), e.lines)

    def test_end_of_input_while_waiting_is_an_error(self):
        e = self.start()
        e.send("force")
        self.assertEqual(e.finish(), 1)
        self.assertEqual(e.lines[-1], "tellusererror Error when reading input, fgets() returned NULL.")

    def test_end_of_input_while_searching_quits(self):
        e = self.start()
        e.send("analyze")
        e.expect(re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ "))
        self.assertEqual(e.finish(), 0)

    @unittest.skipIf(WINDOWS, "Windows has no termination signal: WinBoard sends quit, then ends the process")
    def test_sigterm_ends_cleanly(self):
        for searching in (False, True):
            with self.subTest(searching=searching):
                e = self.start()
                if searching:
                    e.send("analyze")
                    e.expect(re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ "))
                else:
                    e.sync()
                e.proc.send_signal(signal.SIGTERM)
                self.assertEqual(e.proc.wait(10), 0)

    def test_game_longer_than_the_record(self):
        # 600 plies of knight moves in force mode, then the engine plays on
        # (draws by rule are not claimed, so the game goes on).
        e = self.start(config="CLAIM_DRAWS 0\n")
        shuffle = ["g1f3", "g8f6", "f3g1", "f6g8"]
        e.send("force", *["usermove " + shuffle[i % 4] for i in range(600)])
        e.sync()
        self.assertFalse(any(l.startswith("Illegal move") for l in e.lines))
        e.send("undo")
        e.expect(re.compile(r"^tellusererror Cannot take back moves"))
        e.send("usermove g1f3", "go")
        number, _ = e.move()
        self.assertEqual(number, 301)
        self.quit(e)


if __name__ == "__main__":
    unittest.main()

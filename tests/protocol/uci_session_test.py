#!/usr/bin/env python3
"""Whole-program tests of the UCI front end: the real engine over pipes, each
session in a fresh working folder, checking the exact replies, the one
"bestmove" of every "go", the search limits, the options, book learning
from results found on the board, and bad input.
"""
import os
import random
import re
import time
import unittest

from engine_process import (ENGINE, VMZTOOL, EngineProcess, WorkFolder, native_separators, program_path,
                            run_program)

IDENTITY = [
    "id name Vellamordaine v3.3",
    "id author the Vellamordaine developers",
    "option name Hash type spin default 12 min 1 max 1536",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name Book File type string default VMZ_book.bin",
    "option name ZTV Path type string default %s/ZTV/",
    "option name Claim Draws type spin default 2 min 0 max 2",
    "option name Move Overhead type spin default 50 min 0 max 5000",
    "option name UCI_AnalyseMode type check default false",
    "option name Threads type spin default 1 min 1 max 256",
    "uciok",
]

BESTMOVE = re.compile(r"^bestmove (\S+)(?: ponder (\S+))?$")
INFO = re.compile(r"^info depth (\d+) seldepth (\d+) score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)?"
                  r" nodes (\d+) nps (\d+) time (\d+) hashfull (\d+) tbhits (\d+)(?: pv ((?:[a-h][1-8][a-h][1-8][nbrq]? ?)+))?$")
UCI_MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][nbrq]?$")

MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"

# Fool's mate three times over: a book in which Black mates on move 2.
FOOLS_MATE_PGN = ('[Event "t"]\n[Site "s"]\n[White "a"]\n[Black "b"]\n[Result "0-1"]\n\n'
                  "1. f3 e5 2. g4 Qh4# 0-1\n\n") * 3
# 1. e4 e5 2. Nf3 Nc6 three times over.
OPENING_PGN = ('[Event "t"]\n[Site "s"]\n[White "a"]\n[Black "b"]\n[Result "1-0"]\n\n'
               "1. e4 e5 2. Nf3 Nc6 1-0\n\n") * 3


def mirror_fen(fen):
    """The position with the colours exchanged and the board turned over."""
    board, side, castling, ep, *rest = fen.split()
    board = "/".join(rank.swapcase() for rank in reversed(board.split("/")))
    side = "b" if side == "w" else "w"
    castling = "-" if castling == "-" else "".join(sorted(castling.swapcase(), key="KQkq".index))
    ep = "-" if ep == "-" else ep[0] + str(9 - int(ep[1]))
    return " ".join([board, side, castling, ep, *rest])


def mirror_move(move):
    return move[0] + str(9 - int(move[1])) + move[2] + str(9 - int(move[3])) + move[4:]


class Uci(EngineProcess):
    """The engine under --uci (or, with flag=False, protocol mode told "uci")
    in a folder of its own, greeted and ready."""

    def __init__(self, book_pgn=None, config="USE_LOGFILE 2\n", flag=True, greet=True, book=True):
        """book=False: no book file at all."""
        self.work = WorkFolder(prefix="vmzuci.")
        if book_pgn:
            self.work.write("games.pgn", book_pgn)
            built = run_program([ENGINE, "book", "games.pgn"], cwd=self.work.path, timeout=120)
            assert built.returncode == 0, built.stderr
        elif book:
            self.work.empty_book()
        if config is not None:
            self.work.write("VMZ.cfg", config)
        super().__init__(self.work.path, ["--uci"] if flag else [])
        if greet:
            self.send("uci")
            self.expect("uciok")

    def sync(self):
        """Every line sent so far has been served."""
        self.send("isready")
        self.expect("readyok")

    def search(self, *commands, timeout=60):
        """Sends the commands (the last one a "go") and returns the info lines
        of the search and the bestmove match."""
        start = len(self.lines)
        self.send(*commands)
        best = self.expect(BESTMOVE, timeout)
        infos = [INFO.match(l) for l in self.lines[start:] if l.startswith("info depth")]
        return [m for m in infos if m], best

    def bestmoves(self):
        return [l for l in self.lines if l.startswith("bestmove")]

    def log(self):
        return self.work.read("VMZ.log") or ""

    def close(self):
        super().close()
        self.work.close()


class Session(unittest.TestCase):
    def start(self, **kwargs):
        engine = Uci(**kwargs)
        self.addCleanup(engine.close)
        return engine

    def quit(self, engine):
        engine.send("quit")
        self.assertEqual(engine.finish(), 0)


class Handshake(Session):
    def test_uci_flag_speaks_only_uci(self):
        e = self.start(greet=False)
        e.send("uci")
        e.expect("uciok")
        self.assertEqual(e.lines, [l % program_path(e.work.path) if "%s" in l else l for l in IDENTITY])
        e.sync()
        self.quit(e)
        self.assertFalse(any(l.startswith(("feature", "tellusererror", "telluser", "DEBUG", "Chess"))
                             for l in e.lines), e.lines)

    def test_first_line_uci_switches_protocol_mode(self):
        # Nothing of xboard, before "uciok" or after it: no "Chess", no
        # features, no library banner, no "DEBUG Newgame".
        e = self.start(flag=False, greet=False)
        e.send("uci")
        e.expect("uciok")
        self.assertEqual(e.lines, [l % program_path(e.work.path) if "%s" in l else l for l in IDENTITY])
        _, best = e.search("position " + "fen " + MATE_IN_ONE, "go depth 2")
        self.assertEqual(best.group(1), "a1a8")
        self.quit(e)
        self.assertFalse([l for l in e.lines if not l.startswith(("id ", "option ", "uciok", "info ",
                                                                  "readyok", "bestmove"))], e.lines)

    def test_start_up_messages_follow_uciok(self):
        # The configuration's and the book's messages wait for "uciok", in
        # both ways of starting the UCI front end.
        for flag in (True, False):
            with self.subTest(flag=flag):
                e = self.start(config="USE_LOGFILE 2\nCLAIM_DRAWS two\n", flag=flag, greet=False,
                               book=False)
                e.send("uci")
                e.expect("uciok")
                e.sync()
                after = e.lines[e.lines.index("uciok") + 1:]
                self.assertEqual(after, ['info string VMZ.cfg line 2, "CLAIM_DRAWS two": two is not a '
                                         'whole number; using 2',
                                         "info string Opening book VMZ_book.bin not found; "
                                         "playing without a book",
                                         "readyok"])
                self.quit(e)

    def test_uci_after_another_first_line_is_an_xboard_error(self):
        e = self.start(flag=False, greet=False)
        e.send("xboard", "uci")
        e.expect("Illegal command(uci)")
        e.send("quit")
        self.assertEqual(e.finish(), 0)

    def test_defaults_come_from_the_configuration(self):
        e = self.start(config="HASH_SIZE_EXPONENT 22\nBOOK_NAME other.bin\nCLAIM_DRAWS 1\nZTV_DIR /no/tables\n"
                              "SEARCH_THREADS 3\n",
                       greet=False)
        e.work.write("other.bin", b"")
        e.send("uci")
        e.expect("uciok")
        for line in ("option name Hash type spin default 96 min 1 max 1536",
                     "option name Book File type string default other.bin",
                     "option name ZTV Path type string default " + native_separators("/no/tables"),
                     "option name Claim Draws type spin default 1 min 0 max 2",
                     "option name Threads type spin default 3 min 1 max 256"):
            self.assertIn(line, e.lines)
        self.quit(e)

    def test_missing_book_is_reported_and_play_goes_on(self):
        with WorkFolder(prefix="vmzuci.") as folder:
            folder.write("VMZ.cfg", "USE_LOGFILE 2\n")
            proc = run_program([ENGINE, "--uci"], cwd=folder.path, timeout=60, text=True,
                               input=b"uci\nposition startpos\ngo depth 2\nquit\n")
            lines = proc.stdout.splitlines()
            self.assertEqual(proc.returncode, 0)
            after = lines[lines.index("uciok") + 1:]
            self.assertEqual(after[:1], ["info string Opening book VMZ_book.bin not found; "
                                         "playing without a book"])
            self.assertEqual(sum(1 for l in lines if BESTMOVE.match(l)), 1)


class Searching(Session):
    def test_moves_and_scores(self):
        # Each position and its colour-mirrored twin: the same score and the
        # mirrored move.
        cases = [
            (MATE_IN_ONE, "depth 3", "a1a8", "mate 1"),
            ("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 0 1", "depth 5", "d5f6", "mate 2"),
            ("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "depth 7", "f6a6", "mate 3"),
            ("7k/5P2/6K1/8/8/8/8/8 w - - 0 1", "depth 3", "f7f8", "mate 1"),  # f8=Q or f8=R
            ("k7/2Q4p/1K6/8/8/8/8/8 b - - 0 1", "depth 3", None, "mate -1"),
        ]
        e = self.start()
        for fen, go, move, score in cases:
            for mirrored in (False, True):
                position = mirror_fen(fen) if mirrored else fen
                with self.subTest(fen=position):
                    infos, best = e.search("ucinewgame", "position fen " + position, "go " + go)
                    self.assertRegex(best.group(1), UCI_MOVE)
                    if move:
                        wanted = mirror_move(move) if mirrored else move
                        self.assertTrue(best.group(1).startswith(wanted), best.group(0))
                    self.assertEqual(infos[-1].group(3), score)
                    self.assertIsNone(infos[-1].group(4))
                    self.assertEqual(infos[-1].group(10).split()[0], best.group(1))
        self.quit(e)

    def test_centipawns_are_scaled_from_the_evaluation(self):
        # A rook up: about five pawns in centipawns, whatever the scale inside.
        e = self.start()
        infos, _ = e.search("position fen 4k3/pppp4/8/8/8/8/PPPP4/R3K3 w Q - 0 1", "go depth 3")
        value = int(infos[-1].group(3).split()[1])
        self.assertTrue(400 < value < 900, infos[-1].group(0))
        self.quit(e)

    def test_depth_search_spends_the_nodes_of_the_test_suite_mode(self):
        # The UCI search of a new game and the EPD mode's search from cleared
        # tables are the same search.
        fens = [("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QK2R w KQ -", "O-O"),
                ("4r1k1/1p3ppp/p1p5/2P1n3/1P2q3/P5Q1/5PPP/3RR1K1 b - -", "Nf3")]
        e = self.start()
        for fen, move in fens:
            with self.subTest(fen=fen):
                infos, _ = e.search("ucinewgame", "position fen %s 0 1" % fen, "go depth 4")
                with WorkFolder(prefix="vmzuci-epd.") as folder:
                    folder.write("VMZ.cfg", "USE_LOGFILE 2\n")
                    folder.write("one.epd", "%s bm %s;\n" % (fen, move))
                    run_program([ENGINE, "epd", "one.epd", "d4"], cwd=folder.path, timeout=120)
                    nodes = re.findall(r"target depth:\d+, duration:[\d.]+, nodes:(\d+)", folder.read("VMZ.log"))
                self.assertEqual(nodes, [infos[-1].group(5)])
        self.quit(e)

    def test_fixed_nodes_and_depth_are_repeatable(self):
        commands = ["setoption name OwnBook value false", "setoption name Hash value 4", "ucinewgame",
                    "position startpos moves e2e4 c7c5 g1f3", "go nodes 30000",
                    "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4", "go depth 5"]

        def signature(engine):
            # Everything but the clock: depth, scores, nodes and lines.
            out = []
            for command in commands:
                if command.startswith("go"):
                    infos, best = engine.search(command)
                    out.append([(m.group(1), m.group(3), m.group(5), m.group(10)) for m in infos])
                    out.append(best.group(0))
                else:
                    engine.send(command)
            return out

        first = self.start()
        one = signature(first)
        again = signature(first)  # after "ucinewgame" in the same process
        other = signature(self.start())
        self.assertEqual(one, again)
        self.assertEqual(one, other)
        nodes = int(one[0][-1][2])
        self.assertGreater(nodes, 30000)
        self.assertLess(nodes, 30000 + 500)

    def test_single_legal_move_and_finished_games_answer_at_once(self):
        e = self.start()
        for fen, info, move in [("7k/8/6K1/8/8/8/8/R7 b - - 0 1", None, "h8g8"),
                                ("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0", "0000"),
                                ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0", "0000")]:
            with self.subTest(fen=fen):
                e.send("ucinewgame")
                e.sync()
                t = time.time()
                start = len(e.lines)
                _, best = e.search("position fen " + fen, "go wtime 600000 btime 600000")
                self.assertLess(time.time() - t, 5)
                self.assertEqual(best.group(0), "bestmove " + move)
                if info:
                    self.assertEqual(e.lines[start:], [info, "bestmove " + move])
        self.quit(e)

    def test_searchmoves(self):
        e = self.start()
        _, best = e.search("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "go depth 3 searchmoves a2a3 e1g1")
        self.assertIn(best.group(1), ("a2a3", "e1g1"))
        _, best = e.search("go depth 2 searchmoves h2h5 e1g1 depth 2")
        self.assertIn("info string searchmoves: h2h5 is not a legal move here", e.lines)
        self.assertEqual(best.group(1), "e1g1")
        # Every root move is back for the next search.
        _, best = e.search("position startpos", "go depth 1 searchmoves h2h3")
        self.assertEqual(best.group(1), "h2h3")
        infos, best = e.search("go depth 2")
        self.assertNotEqual(best.group(1), "h2h3")
        self.quit(e)

    def test_time_limits(self):
        e = self.start()
        for go in ("go movetime 300", "go wtime 3000 btime 3000 winc 0 binc 0",
                   "go wtime 20000 btime 1000 movestogo 1", "go btime 100 wtime -5"):
            with self.subTest(go=go):
                t = time.time()
                e.search("position startpos moves d2d4", go, timeout=30)
                self.assertLess(time.time() - t, 12)
        self.quit(e)

    def test_movetime_is_kept_with_the_move_overhead_to_spare(self):
        # The move must be there within the time given: the search keeps
        # the move overhead back (a whole second for the search took 1,008
        # to 1,025 ms of wall time). An overhead of 300 ms leaves a loaded
        # machine 300 ms to answer in.
        e = self.start()
        e.send("setoption name Move Overhead value 300")
        e.sync()
        for _ in range(2):
            e.send("position startpos moves e2e4")
            e.sync()
            start = time.time()
            e.send("go movetime 1000")
            e.expect(BESTMOVE, timeout=30)
            self.assertLess(time.time() - start, 1.0)
        e.send("setoption name Move Overhead value lots")
        e.expect("info string Move Overhead: not a number of milliseconds: lots")
        self.quit(e)

    def test_zero_limits_still_search_one_iteration(self):
        e = self.start()
        for go in ("go depth 0", "go nodes 0", "go mate 0", "go depth -3"):
            with self.subTest(go=go):
                infos, best = e.search("position startpos", go)
                self.assertRegex(best.group(1), UCI_MOVE)
                self.assertEqual(infos[-1].group(1), "1")
        self.quit(e)


class DuringASearch(Session):
    def test_isready_is_answered_and_stop_gives_one_bestmove(self):
        e = self.start()
        e.send("position startpos", "go infinite")
        e.expect(re.compile(r"^info depth 3 "))
        e.sync()
        self.assertEqual(e.bestmoves(), [])
        e.send("stop")
        e.expect(BESTMOVE)
        e.send("stop", "ponderhit")  # no search runs: nothing to answer
        e.sync()
        self.assertEqual(len(e.bestmoves()), 1)
        self.quit(e)

    def test_infinite_search_that_ends_waits_for_stop(self):
        e = self.start()
        e.send("position fen " + MATE_IN_ONE, "go infinite")
        e.expect(re.compile(r"score mate 1"))
        time.sleep(1)
        e.sync()
        self.assertEqual(e.bestmoves(), [])
        e.send("stop")
        self.assertEqual(e.expect(BESTMOVE).group(1), "a1a8")
        self.quit(e)

    def test_ponderhit_turns_the_ponder_search_into_the_real_one(self):
        e = self.start()
        e.send("setoption name Ponder value true", "position startpos moves e2e4 e7e5",
               "go ponder wtime 4000 btime 4000")
        e.expect(re.compile(r"^info depth 2 "))
        e.sync()
        self.assertEqual(e.bestmoves(), [])
        e.send("ponderhit")
        e.expect(BESTMOVE, timeout=10)
        self.quit(e)

    def test_ponder_search_stopped_and_one_that_ends_on_its_own(self):
        e = self.start()
        e.send("position startpos moves e2e4", "go ponder wtime 600000 btime 600000")
        e.expect(re.compile(r"^info depth 2 "))
        e.send("stop")
        e.expect(BESTMOVE)
        # Mate in one is found at once; the answer waits for the opponent.
        e.send("position fen " + MATE_IN_ONE, "go ponder wtime 1000 btime 1000")
        e.expect(re.compile(r"score mate 1"))
        time.sleep(1)
        e.sync()
        self.assertEqual(len(e.bestmoves()), 1)
        t = time.time()
        e.send("ponderhit")
        self.assertEqual(e.expect(BESTMOVE).group(1), "a1a8")
        self.assertLess(time.time() - t, 2)
        self.quit(e)

    def test_a_new_position_ends_the_search_and_is_served_after_its_bestmove(self):
        e = self.start()
        e.send("position startpos", "go infinite")
        e.expect(re.compile(r"^info depth 3 "))
        e.send("position fen " + MATE_IN_ONE, "go depth 2")
        e.expect(BESTMOVE)
        self.assertEqual(e.expect(BESTMOVE).group(1), "a1a8")
        e.sync()
        self.assertEqual(len(e.bestmoves()), 2)
        self.quit(e)

    def test_every_go_of_a_random_session_gets_one_bestmove(self):
        # Lines sent all at once, so that many arrive during searches: those
        # that change the game end the search and are served after it.
        gos = ["go depth 2", "go nodes 2000", "go movetime 50", "go wtime 500 btime 500",
               "go infinite", "go ponder movetime 100", "go", "go depth 1 searchmoves e2e4 a7a6",
               "go mate 1", "go wtime x"]
        others = ["isready", "ucinewgame", "position startpos", "position startpos moves e2e4 e7e5 g1f3",
                  "position startpos moves e2e4 e7e5 g1f3 b8c6", "position fen " + MATE_IN_ONE,
                  "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "position startpos moves e2e5",
                  "position fen bad", "stop", "ponderhit", "debug on", "debug off", "uci",
                  "setoption name Hash value 2", "setoption name OwnBook value false", "foo", "",
                  "register later"]
        for seed in (16, 17):
            with self.subTest(seed=seed):
                rng = random.Random(seed)
                e = self.start()
                lines = [rng.choice(gos) if rng.random() < 0.4 else rng.choice(others) for _ in range(150)]
                e.send(*lines)
                e.send("stop", "isready")
                # The last readyok answers the last line: all are served then.
                for _ in range(lines.count("isready") + 1):
                    e.expect("readyok", timeout=120)
                self.assertEqual(len(e.bestmoves()), sum(1 for l in lines if l.startswith("go")))
                for line in e.bestmoves():
                    self.assertRegex(line, r"^bestmove ([a-h][1-8][a-h][1-8][qrbn]?|0000)( ponder \S+)?$")
                self.quit(e)

    def test_quit_and_end_of_input_during_a_search(self):
        for end in ("quit", None):
            with self.subTest(end=end):
                e = self.start()
                e.send("position startpos", "go infinite")
                e.expect(re.compile(r"^info depth 3 "))
                if end:
                    e.send(end)
                self.assertEqual(e.finish(timeout=10), 0)
                self.assertEqual(len(e.bestmoves()), 1)

    def test_end_of_input_while_waiting_ends_cleanly(self):
        e = self.start()
        e.sync()
        self.assertEqual(e.finish(timeout=10), 0)


class BadInput(Session):
    def test_bad_lines_get_an_info_string_and_change_nothing(self):
        cases = [
            ("position startpos moves e2e5", "info string Illegal move e2e5 (move 1 of the position); position unchanged"),
            ("position startpos moves e2e4 e7e5 e1e2 e8e7 e2e3 e7e6 e3e4",
             "info string Illegal move e3e4 (move 7 of the position); position unchanged"),
            ("position startpos moves e2e4 e7e5 e1g1", "info string Illegal move e1g1 (move 3 of the position); position unchanged"),
            ("position fen 8/8/8/8 w - - 0 1", "info string Bad FEN; position unchanged"),
            ("position fen 8/8/8/8/8/8/8/8 w - - 0 1", "info string Bad FEN; position unchanged"),
            ("position", "info string position without startpos or fen; position unchanged"),
            ("position fen", "info string position fen without a FEN; position unchanged"),
            ("position start", "info string position with start instead of startpos or fen; position unchanged"),
            ("position startpos e2e4", "info string position with e2e4 where moves was expected; position unchanged"),
            ("position fen " + "8/" * 600 + " w", "info string FEN of 1202 characters is too long; position unchanged"),
            ("setoption name Hash value lots", "info string Hash: not a number of megabytes: lots"),
            ("setoption name OwnBook value maybe", "info string OwnBook: expected true or false"),
            ("setoption name Claim Draws value x", "info string Claim Draws: expected 0, 1 or 2"),
            ("setoption name NoSuch value 1", "info string No such option: NoSuch"),
            ("setoption value 1", "info string setoption needs a name"),
            ("debug maybe", "info string debug takes on or off"),
            ("foo bar", "info string Unknown command: foo bar"),
        ]
        e = self.start()
        e.send("position fen " + MATE_IN_ONE)
        for line, reply in cases:
            with self.subTest(line=line[:60]):
                e.send(line)
                e.expect(reply)
        e.sync()
        self.assertFalse(any(l.startswith("bestmove") for l in e.lines))
        # Still the position from before, and every move there was legal.
        _, best = e.search("go wtime abc depth 2")
        self.assertIn("info string Ignored: go wtime without a number", e.lines)
        self.assertEqual(best.group(1), "a1a8")
        self.quit(e)

    def test_unknown_words_before_a_command_are_passed_over(self):
        e = self.start()
        e.send("joho debug on", "ucinewgame")
        e.expect("info string DEBUG Newgame")
        e.send("debug off", "ucinewgame")
        e.sync()
        self.assertEqual(e.lines.count("info string DEBUG Newgame"), 1)
        self.quit(e)

    def test_long_games_and_over_long_lines(self):
        # 600 plies of knight moves: far beyond one xboard line, and beyond
        # the game record; a following position that continues the game only
        # plays its new moves.
        shuffle = ["g1f3", "g8f6", "f3g1", "f6g8"]
        moves = " ".join(shuffle[i % 4] for i in range(600))
        e = self.start(config="USE_LOGFILE 2\nCLAIM_DRAWS 0\n")
        e.send("position startpos moves " + moves)
        e.sync()
        e.send("position startpos moves " + moves + " e2e4 e7e5")
        _, best = e.search("go depth 2")
        self.assertRegex(best.group(1), UCI_MOVE)
        self.assertEqual(e.log().count("global_make_move("), 602)
        e.send("position startpos moves " + "e2e4 " * 40000)
        e.expect("info string Input line longer than 131071 characters ignored")
        e.send(raw=b"isready\r\n")
        e.expect("readyok")
        _, best = e.search("go depth 1")
        self.assertRegex(best.group(1), UCI_MOVE)
        self.quit(e)


class Perft(Session):
    # Published counts: the start position, and "Kiwipete".
    KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

    def perft(self, e, position, depth):
        """The per-move lines and the total of "go perft"; nothing is played."""
        e.send(position, "go perft %d" % depth)
        total = e.expect(re.compile(r"^Nodes searched: (\d+)$"))
        e.sync()
        lines = e.lines[:e.lines.index(total.group(0))]
        start = max(i for i, l in enumerate(lines) if l.startswith(("readyok", "uciok"))) + 1
        counts = {}
        for line in lines[start:]:
            if line:
                move, count = line.split(": ")
                self.assertRegex(move, UCI_MOVE)
                counts[move] = int(count)
        self.assertFalse(e.bestmoves())
        return counts, int(total.group(1))

    def test_go_perft_counts_each_move_and_the_total(self):
        cases = [
            ("position startpos", 3, 20, 8902, "e2e4", 600),
            ("position fen " + self.KIWIPETE, 2, 48, 2039, "e1g1", 43),
            ("position startpos moves e2e4 e7e5", 1, 29, 29, "e1e2", 1),
        ]
        for position, depth, moves, total, move, count in cases:
            with self.subTest(position=position, depth=depth):
                e = self.start()
                counts, searched = self.perft(e, position, depth)
                self.assertEqual(len(counts), moves)
                self.assertEqual(searched, total)
                self.assertEqual(sum(counts.values()), total)
                self.assertEqual(counts[move], count)
                # The game goes on as before: a search still answers.
                _, best = e.search("position fen " + MATE_IN_ONE, "go depth 2")
                self.assertEqual(best.group(1), "a1a8")
                self.quit(e)

    def test_depth_outside_the_range_is_said(self):
        e = self.start()
        e.send("position startpos", "go perft 0")
        e.expect("info string perft depth must be from 1 to 14; using 1")
        e.expect("Nodes searched: 20")
        self.quit(e)


class Options(Session):
    def test_hash_size(self):
        e = self.start()
        e.send("setoption name Hash value 1")
        e.sync()
        e.send("setoption name hash value 40")  # names are matched without regard to case
        _, best = e.search("position fen " + MATE_IN_ONE, "go depth 2")
        self.assertEqual(best.group(1), "a1a8")
        self.quit(e)
        log = e.log()
        self.assertIn("calloc transposition table: 32771*24 bytes", log)
        self.assertIn("calloc transposition table: 1048579*24 bytes", log)

    def test_own_book_analyse_mode_and_book_file(self):
        e = self.start(book_pgn=OPENING_PGN)
        _, best = e.search("position startpos", "go wtime 60000 btime 60000")
        self.assertEqual(best.group(0), "bestmove e2e4")
        self.assertIn("info string book e4 3 ", e.lines)
        for option in ("OwnBook value false", "UCI_AnalyseMode value true"):
            with self.subTest(option=option):
                e.send("ucinewgame", "setoption name " + option)
                infos, _ = e.search("position startpos", "go depth 3")
                self.assertTrue(infos)
                e.send("setoption name OwnBook value true", "setoption name UCI_AnalyseMode value false")
        # One answer: why, and which book the engine plays from now.
        for name in ("missing.bin", native_separators("/nonexistent.bin")):
            e.send("setoption name Book File value " + name)
            e.sync()
            told = [l for l in e.lines if name in l]
            self.assertEqual(told, ["info string Book File: Opening book %s not found; keeping "
                                    "VMZ_book.bin" % name])
        _, best = e.search("ucinewgame", "position startpos moves e2e4", "go wtime 60000 btime 60000")
        self.assertEqual(best.group(0), "bestmove e7e5")
        self.quit(e)

    def test_ztv_path_chooses_the_tables_before_they_open(self):
        with WorkFolder(prefix="vmzuci-ztv.") as tables:
            built = run_program([VMZTOOL, "ztv-build", "KRK", "--out", tables.path], timeout=300)
            self.assertEqual(built.returncode, 0)
            e = self.start()
            e.send("setoption name ZTV Path value " + tables.path)
            e.sync()
            infos, _ = e.search("position fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "go depth 3")
            self.assertGreater(int(infos[-1].group(9)), 0)
            e.send("setoption name ZTV Path value /elsewhere")
            e.expect(re.compile(r"^info string ZTV Path: the endgame tables of .* are open already"))
            self.quit(e)
            self.assertIn("Endgame tables: up to 3 men (%s)" % native_separators(tables.path), e.log())


class Learning(Session):
    def play_fools_mate_as_black(self, e):
        """The engine plays Black from the book: 1. f3 e5 2. g4 Qh4#."""
        _, best = e.search("position startpos moves f2f3", "go wtime 60000 btime 60000")
        self.assertEqual(best.group(0), "bestmove e7e5")
        _, best = e.search("position startpos moves f2f3 e7e5 g2g4", "go wtime 60000 btime 60000")
        self.assertEqual(best.group(0), "bestmove d8h4")

    def test_a_result_on_the_board_is_learned_when_the_game_is_left(self):
        for leave in ("ucinewgame", "position startpos moves d2d4"):
            with self.subTest(leave=leave):
                e = self.start(book_pgn=FOOLS_MATE_PGN)
                self.play_fools_mate_as_black(e)
                e.send(leave)
                e.expect("info string Game over: 0-1 {Black mates}")
                e.expect("info string Won game with min score 0 {0}")
                # The next game's book shows the learned win.
                e.send("ucinewgame")
                e.search("position startpos moves f2f3", "go wtime 60000 btime 60000")
                self.assertIn("info string book e5 3(+1-0=0) ", e.lines)
                self.quit(e)

    def test_a_game_left_without_a_result_teaches_nothing(self):
        e = self.start(book_pgn=FOOLS_MATE_PGN)
        e.search("position startpos moves f2f3", "go wtime 60000 btime 60000")
        e.send("ucinewgame", "position startpos moves f2f3")
        e.search("go wtime 60000 btime 60000")
        self.assertIn("info string book e5 3 ", e.lines)
        self.assertFalse(any("Game over" in l for l in e.lines))
        self.quit(e)


if __name__ == "__main__":
    unittest.main()

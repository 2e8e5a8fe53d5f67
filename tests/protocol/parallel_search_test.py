#!/usr/bin/env python3
"""The parallel search through the real engine: xboard's "cores" and UCI's
"Threads" give it helper threads, and whatever ends a search ends it for
every thread at once, as the interface expects: "?", "exit", "new",
"quit", a ponder hit or miss under xboard; "stop", "ponderhit", "quit"
under UCI. Every session ends with the engine's own exit status 0.

The sanitizer stage of tests/run-all runs this file (label "threads")
against a ThreadSanitizer build, where any data race makes the engine
exit with another status. The Windows build runs it under Wine.
"""
import re
import time
import unittest

from engine_process import EngineProcess, WorkFolder

THINKING = re.compile(r"^ *(\d+) +-?\d+ +\d+ +(\d+) ")
MOVE_LINE = re.compile(r"^(\d+)\. \.\.\. ([a-h][1-8][a-h][1-8](=[QRBN])?)$")
BESTMOVE = re.compile(r"^bestmove (\S+)")
MIDDLEGAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
THREADS = 2


class Session(unittest.TestCase):
    def engine(self, *args):
        work = WorkFolder(prefix="vmzthreads.")
        self.addCleanup(work.close)
        work.empty_book()
        work.write("VMZ.cfg", "USE_LOGFILE 2\n")
        engine = EngineProcess(work.path, args)
        self.addCleanup(engine.close)
        return work, engine

    def xboard(self):
        work, e = self.engine()
        e.send("xboard", "protover 2")
        e.expect("feature done=1")
        e.send("new", "cores %d" % THREADS, "post", "level 0 5 0", "time 30000", "otim 30000")
        return work, e

    def quit(self, e, seconds=10):
        started = time.time()
        e.send("quit")
        self.assertEqual(e.finish(), 0)
        self.assertLess(time.time() - started, seconds)


class Xboard(Session):
    def test_cores_are_taken_and_analysis_ends_at_exit(self):
        work, e = self.xboard()
        e.send("setboard " + MIDDLEGAME, "analyze")
        e.expect(THINKING)
        e.expect(THINKING)
        e.send(".")
        e.expect(re.compile(r"^stat01: "))
        started = time.time()
        e.send("exit", "ping 1")
        e.expect("pong 1")
        self.assertLess(time.time() - started, 5)
        self.quit(e)
        self.assertIn("cores %d: the engine searches with %d threads" % (THREADS, THREADS),
                      work.read("VMZ.log"))

    def test_move_now_new_and_quit_during_a_search(self):
        _, e = self.xboard()
        e.send("level 0 60 0", "time 600000", "otim 600000", "setboard " + MIDDLEGAME, "go")
        e.expect(THINKING)
        started = time.time()
        e.send("?")
        e.expect(MOVE_LINE)
        self.assertLess(time.time() - started, 5)
        # A new game in the middle of the next (analysis) search, then a
        # search of the new game stopped by "quit".
        e.send("force", "analyze")
        e.expect(THINKING)
        e.send("new", "ping 2")
        e.expect("pong 2")
        e.send("time 600000", "otim 600000", "go")
        e.expect(THINKING)
        self.quit(e)

    def test_ponder_hit_and_ponder_miss(self):
        _, e = self.xboard()
        e.send("hard", "level 0 1 0", "time 3000", "otim 3000", "go")
        played = [e.expect(MOVE_LINE, timeout=30).group(2)]
        # The engine ponders on the reply it expects; that reply is a hit.
        e.send("hint")
        hint = e.expect(re.compile(r"^Hint: (\S+)")).group(1)
        time.sleep(0.5)
        e.send("time 2800", "otim 2800", "usermove " + hint)
        played.append(e.expect(MOVE_LINE, timeout=30).group(2))
        # Another reply is a miss: the ponder search ends and the engine
        # searches the real position. A flank pawn's step is legal this
        # early unless a White piece stands on its square.
        e.send("hint")
        hint = e.expect(re.compile(r"^Hint: (\S+)")).group(1)
        time.sleep(0.5)
        miss = next(m for m in ("a7a6", "h7h6", "b7b6", "g7g6")
                    if m != hint and all(p[2:4] != m[2:4] for p in played))
        e.send("time 2600", "otim 2600", "usermove " + miss)
        e.expect(MOVE_LINE, timeout=30)
        self.quit(e)


class Uci(Session):
    def uci(self):
        _, e = self.engine("--uci")
        e.send("uci")
        e.expect("option name Threads type spin default 1 min 1 max 256")
        e.expect("uciok")
        e.send("setoption name Threads value %d" % THREADS, "isready")
        e.expect("readyok")
        return e

    def test_stop_ends_an_infinite_search_with_one_bestmove(self):
        e = self.uci()
        e.send("position fen " + MIDDLEGAME, "go infinite")
        e.expect(re.compile(r"^info depth 4 "))
        started = time.time()
        e.send("stop")
        e.expect(BESTMOVE)
        self.assertLess(time.time() - started, 5)
        e.send("isready")
        e.expect("readyok")
        self.assertEqual(len([l for l in e.lines if l.startswith("bestmove")]), 1)
        self.quit(e)

    def test_ponderhit_and_quit_during_a_search(self):
        e = self.uci()
        e.send("setoption name Ponder value true", "position startpos moves e2e4 e7e5",
               "go ponder wtime 4000 btime 4000")
        e.expect(re.compile(r"^info depth 3 "))
        e.send("ponderhit")
        e.expect(BESTMOVE, timeout=15)
        e.send("position fen " + MIDDLEGAME, "go infinite")
        e.expect(re.compile(r"^info depth 3 "))
        self.quit(e)


if __name__ == "__main__":
    unittest.main()

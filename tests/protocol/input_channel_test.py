#!/usr/bin/env python3
"""The input channel over every kind of pipe an interface gives the engine:
a plain pipe (on Linux; under Wine a Unix pipe, which is what xboard running
"wine vellamordaine.exe" gives the Windows engine) and, for the Windows
build, a Windows anonymous pipe as WinBoard gives it (through pipe_relay).
The engine must answer go with a move, take lines that arrive during a
search and lines that arrive in pieces, and end cleanly on quit while its
input stays open, at the end of its input and on SIGTERM."""
import re
import signal
import time
import unittest

from engine_process import WINDOWS, EngineProcess, WorkFolder

# How the engine's standard input is made: the test's own pipe, and for the
# Windows build also a Windows pipe.
PIPES = [("plain", False)] + ([("windows", True)] if WINDOWS else [])
THINKING = re.compile(r"^ *\d+ +-?\d+ +\d+ +\d+ ")
MOVE = re.compile(r"^My move is: ([a-h][1-8][a-h][1-8][qrbn]?)$")


class InputChannel(unittest.TestCase):
    def start(self, relay):
        folder = WorkFolder(prefix="vmz-input-")
        self.addCleanup(folder.close)
        folder.empty_book()
        folder.write("VMZ.cfg", "HASH_SIZE_EXPONENT 16\nUSE_LOGFILE 2\n")
        engine = EngineProcess(folder.path, relay=relay)
        self.addCleanup(engine.close)
        engine.send("xboard", "protover 2", "new", "post")
        return engine

    def on_each_pipe(self, case):
        """Runs case(relay) once per kind of pipe."""
        for name, relay in PIPES:
            with self.subTest(pipe=name):
                case(relay)

    def test_go_is_answered_with_a_move(self):
        def case(relay):
            e = self.start(relay)
            e.send("st 1", "go")
            e.expect(MOVE)
            e.send("quit")
            self.assertEqual(e.finish(), 0)

        self.on_each_pipe(case)

    def test_lines_during_a_search_reach_it(self):
        # (what starts the search, the line sent during it, what shows it was obeyed)
        cases = [
            (["level 0 100 0", "time 600000", "otim 600000", "go"], ["?"], MOVE),
            (["analyze"], ["ping 7"], re.compile(r"^pong 7$")),
            (["analyze"], ["exit", "ping 8"], re.compile(r"^pong 8$")),
        ]

        def case(relay):
            for start, during, obeyed in cases:
                with self.subTest(during=during[0]):
                    e = self.start(relay)
                    e.send(*start)
                    e.expect(THINKING)
                    e.send(*during)
                    e.expect(obeyed, timeout=20)
                    e.send("quit")
                    self.assertEqual(e.finish(), 0)

        self.on_each_pipe(case)

    def test_a_line_in_pieces_is_one_line(self):
        def case(relay):
            e = self.start(relay)
            e.send("force")
            for piece in (b"userm", b"ove e2", b"e4\r", b"\nusermove e7e5\n"):
                e.send(raw=piece)
                time.sleep(0.1)
            e.send("st 1", "go")
            e.expect(MOVE)
            self.assertFalse([l for l in e.lines if l.startswith(("Illegal", "Error"))])
            e.send("quit")
            self.assertEqual(e.finish(), 0)

        self.on_each_pipe(case)

    def test_quit_ends_the_engine_while_its_input_stays_open(self):
        # The reader thread is blocked in a read of the open input: the
        # engine must end without waiting for it.
        def case(relay):
            for searching in (False, True):
                with self.subTest(searching=searching):
                    e = self.start(relay)
                    if searching:
                        e.send("analyze")
                        e.expect(THINKING)
                    else:
                        e.sync()
                    e.send("quit")
                    self.assertEqual(e.proc.wait(20), 0)

        self.on_each_pipe(case)

    def test_end_of_input(self):
        # While the engine waits for a command the end of input is an error;
        # while it searches it ends the engine as quit does.
        def case(relay):
            e = self.start(relay)
            e.send("force")
            e.sync()
            self.assertEqual(e.finish(), 1)
            self.assertEqual(e.lines[-1], "tellusererror Error when reading input, fgets() returned NULL.")
            e = self.start(relay)
            e.send("analyze")
            e.expect(THINKING)
            self.assertEqual(e.finish(), 0)

        self.on_each_pipe(case)

    @unittest.skipIf(WINDOWS, "Windows has no termination signal: WinBoard sends quit, then ends the process")
    def test_sigterm_ends_the_engine_while_its_input_stays_open(self):
        # The signal may be taken by the reader thread or by the engine's.
        for attempt in range(5):
            with self.subTest(attempt=attempt):
                e = self.start(False)
                e.sync()
                e.proc.send_signal(signal.SIGTERM)
                self.assertEqual(e.proc.wait(10), 0)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The engine typed to at a Windows console. Under Wine a program whose
standard handles are a terminal gets a real console (Wine's conhost turns
the keys into console input events), so the engine's input reader reads
a console here: lines typed while the engine searches reach it through the
poll, and a line that begins with Ctrl+Z ends the input. The engine's
replies go to the console; the test reads them from VMZ.log, which holds
every line sent and every line received."""
import fcntl
import os
import pty
import struct
import subprocess
import termios
import threading
import time
import tty
import unittest

from engine_process import ENGINE, UNDER_WINE, WorkFolder, command

# A thinking line of the sixth iteration: the search has run on for a while
# between polls that found nothing typed (a poll that wrongly said "input
# waiting" would leave it blocked in a read at its first poll).
DEEP_THINKING = "  6 "


class ConsoleEngine:
    """The engine in a fresh folder with a terminal for its console."""

    def __init__(self, config="USE_LOGFILE 2\nHASH_SIZE_EXPONENT 16\n"):
        self.work = WorkFolder(prefix="vmz-console-")
        self.work.empty_book()
        self.work.write("VMZ.cfg", config)
        master, slave = pty.openpty()
        # A terminal hands every key on as it comes, Wine's console does the
        # line editing.
        tty.setraw(slave)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
        environment = dict(os.environ, TERM="xterm")
        self.proc = subprocess.Popen(command([ENGINE]), cwd=self.work.path, stdin=slave, stdout=slave,
                                     stderr=slave, env=environment, close_fds=True,
                                     start_new_session=True)
        os.close(slave)
        self.master = master
        self.screen = bytearray()
        # The console is read all the time, so that it never stops the
        # engine's output.
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.screen += data

    def type(self, *lines):
        for line in lines:
            os.write(self.master, line.encode("latin-1") + b"\r")
            time.sleep(0.05)

    def log(self):
        return self.work.read("VMZ.log") or ""

    def wait_for_log(self, wanted, timeout=30):
        """Waits until the log has a line that starts with one of wanted."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if any(line.startswith(wanted) for line in self.log().splitlines()):
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError("no log line starting with %r; log ends %r" % (wanted, self.log()[-600:]))

    def wait(self, timeout=20):
        return self.proc.wait(timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        self.reader.join(5)
        self.work.close()


@unittest.skipUnless(UNDER_WINE, "a terminal becomes a Windows console only under Wine")
class TypedInput(unittest.TestCase):
    def start(self):
        """The engine at a console, past its start-up: its start-up lines
        answer the first line typed."""
        engine = ConsoleEngine()
        self.addCleanup(engine.close)
        engine.type("xboard")
        engine.wait_for_log("feature done=1")
        return engine

    def test_lines_typed_during_a_search_reach_the_poll(self):
        # (what starts the search, the line typed during it, what shows it was obeyed)
        cases = [
            (["level 0 100 0", "time 600000", "otim 600000", "go"], "?", "My move is: "),
            (["analyze"], "exit", "Ponder fail 1"),
        ]
        for start, typed, obeyed in cases:
            with self.subTest(typed=typed):
                e = self.start()
                e.type("protover 2", "new", *start)
                e.wait_for_log(DEEP_THINKING)
                e.type(typed)
                e.wait_for_log("Input Length: %d String: %s" % (len(typed), typed), timeout=15)
                e.type("quit")
                self.assertEqual(e.wait(), 0)
                self.assertIn(obeyed, e.log())

    def test_a_line_beginning_with_ctrl_z_ends_the_input(self):
        e = self.start()
        e.type("\x1a")
        self.assertEqual(e.wait(), 1)
        self.assertIn("tellusererror Error when reading input, fgets() returned NULL.", e.log())


if __name__ == "__main__":
    unittest.main()

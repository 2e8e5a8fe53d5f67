"""The engine in an xboard session of its own, for the whole-program
protocol tests: a fresh working folder with a small opening book (or an
empty one) and an optional VMZ.cfg, started up to "feature done=1"."""
import re
import time

from engine_process import ENGINE, EngineProcess, WorkFolder, run_program

# A book of one line, three games deep: 1. e4 e5 2. Nf3 Nc6.
BOOK_PGN = ('[Event "t"]\n[Site "s"]\n[White "a"]\n[Black "b"]\n[Result "1-0"]\n\n'
            "1. e4 e5 2. Nf3 Nc6 1-0\n\n") * 3

# The engine's move as it announces it: "7. ... e2e4".
MOVE_LINE = re.compile(r"^(\d+)\. \.\.\. ([a-h][1-8][a-h][1-8](=[QRBN])?)$")


class XboardEngine(EngineProcess):
    """config: the text of VMZ.cfg (None: no file); book: a book built from
    BOOK_PGN instead of an empty one; env: the program's environment."""

    def __init__(self, config=None, book=False, env=None):
        self.work = WorkFolder(prefix="vmzxb.")
        if book:
            self.work.write("games.pgn", BOOK_PGN)
            built = run_program([ENGINE, "book", "games.pgn"], cwd=self.work.path, timeout=120)
            assert built.returncode == 0, built.stdout
        else:
            self.work.empty_book()
        if config is not None:
            self.work.write("VMZ.cfg", config)
        super().__init__(self.work.path, env=env)
        # The start-up lines answer the interface's first line.
        self.send("xboard", "protover 2")
        self.expect("feature done=1")

    def close(self):
        super().close()
        self.work.close()

    def move(self, timeout=30):
        """The engine's next move: its number and its text."""
        m = self.expect(MOVE_LINE, timeout)
        self.expect("My move is: %s" % m.group(2))
        return int(m.group(1)), m.group(2)

    def ping(self, number):
        """Sends a ping and waits for its pong: every earlier command is done."""
        self.send("ping %d" % number)
        self.expect("pong %d" % number)

    def log(self):
        return self.work.read("VMZ.log") or ""

    def log_has(self, text, timeout=10):
        """Whether the log shows the text within the time. The log is flushed
        with each line sent, just after it: a ping makes the engine send one."""
        self.send("ping 0")
        deadline = time.time() + timeout
        while text not in self.log():
            if time.time() > deadline:
                return False
            time.sleep(0.05)
        return True

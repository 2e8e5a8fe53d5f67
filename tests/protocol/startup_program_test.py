#!/usr/bin/env python3
"""Whole-program tests of start-up, VMZ.cfg, VMZ.log and the mode choice.

Each case starts the real engine binary in a fresh temporary working
directory, feeds it standard input over a pipe and looks at its standard
output, exit status and log file. In protocol mode the start-up lines
answer the interface's first line, and the start-up's messages follow
"feature done=1", where the interface reads them.
"""
import os
import subprocess
import tempfile
import unittest

from engine_process import (ENGINE, WINDOWS, EngineProcess, WorkFolder, native_separators,
                            program_path, program_text, run_program)

TIMEOUT = 120
LONG_NAME = "x" * 250

NO_CONFIG = "tellusererror failed to open VMZ.cfg, using default"
OPENING = [
    "Chess",
    'feature setboard=1 colors=0 analyze=1 sigint=0 usermove=1 ping=1 memory=1 smp=1 egt="ztv" done=0',
    'feature myname="Vellamordaine v3.3"',
]
DEFAULT_TT = "calloc transposition table: 524291*24 bytes"
DEFAULT_PAWN = "calloc pawnhash table: 131075*32 bytes"


class Run:
    def __init__(self, status, stdout, log, workdir):
        self.status = status
        self.lines = stdout.decode("utf-8", "replace").splitlines()
        self.log = None if log is None else log.decode("utf-8", "replace").splitlines()
        self.workdir = workdir

    def messages(self):
        """The lines after "feature done=1": the start-up's messages come
        first."""
        return self.lines[self.lines.index("feature done=1") + 1:]


def provide_book(workdir):
    """Protocol mode loads the opening book; an empty one will do here."""
    open(os.path.join(workdir, "VMZ_book.bin"), "wb").close()


def run_engine(config=None, stdin=b"quit\n", args=(), files=None, memory_limit=None):
    """Runs the engine once; config is the raw VMZ.cfg content (bytes or str)."""
    with WorkFolder(prefix="vmz-startup-") as folder:
        folder.empty_book()
        if config is not None:
            folder.write("VMZ.cfg", config.encode() if isinstance(config, str) else config)
        for name, content in (files or {}).items():
            folder.write(name, content)
        proc = run_program([ENGINE, *args], cwd=folder.path, input=stdin, timeout=TIMEOUT,
                           memory_limit=memory_limit)
        return Run(proc.returncode, proc.stdout, folder.read("VMZ.log", binary=True), folder.path)


class NoConfigFile(unittest.TestCase):
    def test_first_lines_and_defaults(self):
        run = run_engine()
        self.assertEqual(run.status, 0)
        self.assertEqual(run.lines[:3], OPENING)
        self.assertEqual(run.messages()[0], NO_CONFIG)
        # The log has the message where the interface got it.
        self.assertLess(run.log.index("feature done=1"), run.log.index(NO_CONFIG))
        self.assertIn("ZTV dir: [%s/ZTV/]" % program_path(run.workdir), run.log)
        self.assertIn(DEFAULT_TT, run.log)
        self.assertIn(DEFAULT_PAWN, run.log)
        self.assertLess(run.log.index(DEFAULT_TT), run.log.index(DEFAULT_PAWN))
        self.assertLess(run.log.index(OPENING[2]), run.log.index(DEFAULT_TT))

    def test_end_of_input_ends_protocol_mode(self):
        # Input that ends while the engine waits for a command is an error.
        for stdin in (b"", b"xboard\nprotover 2\n", b"new\n" * 3):
            with self.subTest(stdin=stdin):
                run = run_engine(stdin=stdin)
                self.assertEqual(run.status, 1)
                self.assertIn("feature done=1", run.lines)
                self.assertEqual(run.lines[-1],
                                 "tellusererror Error when reading input, fgets() returned NULL.")

    def test_quit_stops_reading(self):
        run = run_engine(stdin=b"xboard\nquit\nthis is never read\n")
        self.assertEqual(run.status, 0)
        run = run_engine(stdin=b"  quit \r\n")
        self.assertEqual(run.status, 0)


class Modes(unittest.TestCase):
    def test_protocol_mode(self):
        run = run_engine(config="")
        self.assertEqual(run.status, 0)
        self.assertEqual(run.lines[:3], OPENING)
        self.assertIn("feature done=1", run.lines)

    def test_nothing_is_sent_before_the_interfaces_first_line(self):
        # A UCI interface must hear nothing of xboard: the engine waits for
        # the first line before it says anything.
        with WorkFolder(prefix="vmz-startup-") as folder:
            folder.empty_book()
            e = EngineProcess(folder.path)
            try:
                self.assertEqual(e.settle(1.0), [])
                e.send("xboard")
                e.expect("feature done=1")
                self.assertEqual(e.lines[:3], OPENING)
                e.send("quit")
                self.assertEqual(e.finish(), 0)
            finally:
                e.close()

    def test_help_version_and_batch_modes_without_their_file(self):
        # Answered before anything else: no feature lines, no VMZ.log.
        cases = [
            (("--help",), 0, "usage: vellamordaine "),
            (("-h",), 0, "usage: vellamordaine "),
            (("--version",), 0, "Vellamordaine v3.3"),
            (("book",), 2, "book: no PGN file given"),
            (("epd",), 2, "epd: no EPD file given"),
            # An unknown word or an extra argument never starts the protocol.
            (("foo",), 2, "unknown argument: foo"),
            (("play", "x"), 2, "unknown argument: play"),
            (("BOOK", "games.pgn"), 2, "unknown argument: BOOK"),
            (("--uci", "x"), 2, "unexpected argument: x"),
            (("book", "a.pgn", "b.pgn"), 2, "unexpected argument: b.pgn"),
            (("epd", "s.epd", "t5", "x"), 2, "unexpected argument: x"),
        ]
        for args, status, first in cases:
            with self.subTest(args=args):
                run = run_engine(config="", args=args, stdin=b"quit\n")
                self.assertEqual(run.status, status)
                self.assertTrue(run.lines and run.lines[0].startswith(first), run.lines[:3])
                if status == 2:
                    self.assertTrue(run.lines[1].startswith("usage: vellamordaine "), run.lines[:3])
                self.assertNotIn("Chess", run.lines)
                self.assertFalse([l for l in run.lines if l.startswith(("feature", "tellusererror"))])
                self.assertIsNone(run.log)

    def test_batch_modes_never_enter_protocol_mode(self):
        # Book generation fails without games to read, so it gets a few.
        games = ('[Event "e"]\n[White "a"]\n[Black "b"]\n[Result "1-0"]\n\n1. e4 e5 2. Nf3 1-0\n\n' * 3)
        for args in (("book", "games.pgn"), ("epd", "suite.epd"), ("epd", "suite.epd", "t5")):
            with self.subTest(args=args):
                # Input would be read by protocol mode; the batch modes ignore it.
                run = run_engine(config="", args=args, stdin=b"", files={"games.pgn": games})
                self.assertEqual(run.status, 0)
                # Only the mode's own output: nothing of the protocol.
                self.assertFalse([l for l in run.lines if l == "Chess" or
                                  l.startswith(("feature", "DEBUG", "Morvexil"))], run.lines)
                self.assertTrue(run.lines, "the mode says what it did")

    def test_epd_limit_word_and_start_up_node_limit(self):
        # The start-up node limit is in force before the limit word is read,
        # so the default word only applies when the argument removes it.
        cases = [
            ((), False, None),
            (("t5",), False, "Max time: 5.00"),
            (("n0",), True, "Max time: 1.00"),
        ]
        for extra, default_used, log_line in cases:
            with self.subTest(extra=extra):
                run = run_engine(config="", args=("epd", "suite.epd", *extra), stdin=b"")
                self.assertEqual(run.status, 0)
                self.assertEqual("Using default search limit:" in run.log, default_used)
                if log_line:
                    self.assertIn(log_line, run.log)


class LogLevels(unittest.TestCase):
    def test_use_logfile_0_creates_no_log(self):
        run = run_engine(config="USE_LOGFILE 0\n")
        self.assertEqual(run.status, 0)
        self.assertIsNone(run.log)

    def test_use_logfile_1_logs_sent_lines_only(self):
        run = run_engine(config="USE_LOGFILE 1\nNONSENSE here\n")
        self.assertEqual(run.log[:3], OPENING)
        self.assertIn("feature done=1", run.log)
        for line in run.log:
            self.assertFalse(line.startswith(("calloc", "ZTV dir", "Unknown entry")), line)

    def test_use_logfile_2_logs_diagnostics_too(self):
        for level in ("2", "7"):
            with self.subTest(level=level):
                run = run_engine(config="USE_LOGFILE %s\n" % level)
                self.assertTrue(run.log[0].startswith("ZTV dir: ["))
                for line in OPENING + [DEFAULT_TT, DEFAULT_PAWN, "feature done=1"]:
                    self.assertIn(line, run.log)

    def test_each_run_starts_a_fresh_log(self):
        with tempfile.TemporaryDirectory() as workdir:
            with open(os.path.join(workdir, "VMZ.log"), "w") as f:
                f.write("old run\n" * 1000)
            provide_book(workdir)
            run_program([ENGINE], input=b"quit\n", cwd=workdir, timeout=TIMEOUT)
            with open(os.path.join(workdir, "VMZ.log")) as f:
                log = f.read()
            self.assertNotIn("old run", log)
            self.assertIn("feature done=1", log)


class ConfigLines(unittest.TestCase):
    """Effects of VMZ.cfg lines that show on the interface or in the log."""

    def test_table_sizes(self):
        # Out of range, a size falls back to the one in force (the default),
        # not to the nearest bound: 2^26 entries are 1.6 GB.
        cases = [
            ("HASH_SIZE_EXPONENT 10\n", "calloc transposition table: 1027*24 bytes", None),
            ("HASH_SIZE_EXPONENT\t12 trailing words\n", "calloc transposition table: 4099*24 bytes", None),
            ("HASH_SIZE_EXPONENT 30\n", DEFAULT_TT,
             "HASH_SIZE_EXPONENT is greater than 26, that's to much ram! Using 19 (12 MB)"),
            ("HASH_SIZE_EXPONENT -5\n", DEFAULT_TT,
             "HASH_SIZE_EXPONENT must be from 0 to 26; using 19 (12 MB)"),
            ("PAWN_HASH_EXPONENT 10\n", "calloc pawnhash table: 1027*32 bytes", None),
            ("PAWN_HASH_EXPONENT 40\n", DEFAULT_PAWN,
             "PAWN_HASH_EXPONENT must be from 0 to 24; using 17 (4 MB)"),
            ("PAWN_HASH_EXPONENT -1\n", DEFAULT_PAWN,
             "PAWN_HASH_EXPONENT must be from 0 to 24; using 17 (4 MB)"),
            ("#HASH_SIZE_EXPONENT 10\n", DEFAULT_TT, None),
            ("/HASH_SIZE_EXPONENT 10\n", DEFAULT_TT, None),
            (" HASH_SIZE_EXPONENT 10\n", DEFAULT_TT, "a setting must start its line; the line is ignored"),
            ("HASH_SIZE_EXPONENT ten\n", DEFAULT_TT, "ten is not a whole number; using 19 (12 MB)"),
            ("HASH_SIZE_EXPONENT 10\r\nPAWN_HASH_EXPONENT 11\r\n", "calloc pawnhash table: 2051*32 bytes", None),
        ]
        for config, log_line, warning in cases:
            with self.subTest(config=config):
                run = run_engine(config=config)
                self.assertEqual(run.status, 0)
                self.assertIn(log_line, run.log)
                self.assertEqual(run.lines[:3], OPENING)
                told = [l for l in run.messages() if l.startswith("tellusererror VMZ.cfg")]
                if warning:
                    self.assertEqual(told, ['tellusererror VMZ.cfg line 1, "%s": %s'
                                            % (config.splitlines()[0], warning)])
                else:
                    self.assertEqual(told, [])

    @unittest.skipIf(WINDOWS, "the address-space limit is a POSIX resource limit")
    def test_table_that_cannot_be_allocated_ends_the_engine(self):
        # 2^26 + 3 entries of 24 bytes do not fit below a 512 MB address limit.
        run = run_engine(config="HASH_SIZE_EXPONENT 26\n", memory_limit=512 << 20)
        self.assertEqual(run.status, 1)
        self.assertEqual(run.lines[:3], OPENING)
        self.assertEqual(run.lines[-1], "tellusererror calloc failed")
        self.assertNotIn("feature done=1", run.lines)

    @unittest.skipIf(WINDOWS or not os.path.exists("/proc/self/status"),
                     "reads the resident memory of the engine process, a child of the test, from /proc")
    def test_hash_tables_keep_their_memory_across_new_games(self):
        # The tables are in memory from start-up on, and a new game clears
        # them in place: handing their pages back would have the first
        # search of every game fault them in again one by one.
        tables_kb = (((1 << 22) + 3) * 24 + ((1 << 17) + 3) * 32) // 1024
        # (protocol, what starts a new game, a line answered once it is done)
        cases = [
            ([], ["xboard", "protover 2", "new", "new"], "sync-marker", "Illegal command(sync-marker)"),
            ([], ["xboard", "protover 2", "setboard 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"], "sync-marker",
             "Illegal command(sync-marker)"),
            (["--uci"], ["uci", "ucinewgame", "ucinewgame"], "isready", "readyok"),
        ]
        for args, lines, marker, answer in cases:
            with self.subTest(new_game=lines[-1]), WorkFolder(prefix="vmz-startup-") as folder:
                folder.empty_book()
                folder.write("VMZ.cfg", "HASH_SIZE_EXPONENT 22\nPAWN_HASH_EXPONENT 17\nUSE_LOGFILE 0\n")
                engine = EngineProcess(folder.path, args)
                try:
                    engine.send(*lines, marker)
                    engine.expect(answer)
                    with open("/proc/%d/status" % engine.proc.pid) as status:
                        rss_kb = next(int(l.split()[1]) for l in status if l.startswith("VmRSS:"))
                    self.assertGreaterEqual(rss_kb, tables_kb)
                    engine.send("quit")
                    self.assertEqual(engine.finish(), 0)
                finally:
                    engine.close()

    def test_unknown_and_blank_lines(self):
        run = run_engine(config="\n   \n\t\r\nHELLO world\nBOOK_NAME\n  CLAIM_DRAWS 1\n# comment\n")
        unknown = [l for l in run.log if l.startswith("Unknown entry")]
        self.assertEqual(unknown, ["Unknown entry in VMZ.cfg: HELLO world",
                                   "Unknown entry in VMZ.cfg: BOOK_NAME",
                                   "Unknown entry in VMZ.cfg:   CLAIM_DRAWS 1"])
        self.assertEqual(run.lines[:3], OPENING)
        # The interface hears of each of them; blank lines and comments are
        # not mistakes.
        self.assertEqual([l for l in run.messages() if l.startswith("tellusererror VMZ.cfg")], [
            'tellusererror VMZ.cfg line 4, "HELLO world": unknown setting; the line is ignored',
            'tellusererror VMZ.cfg line 5, "BOOK_NAME": the setting has no value; the line is ignored',
            'tellusererror VMZ.cfg line 6, "  CLAIM_DRAWS 1": a setting must start its line; '
            'the line is ignored'])

    def test_ztv_dir(self):
        cases = [
            ("ZTV_DIR tables\n", "ZTV dir: [tables]"),
            ("ZTV_DIR a b;c\r\n", "ZTV dir: [a b;c]"),
            ("ZTV_DIR C:\\ztv\\6men\n", "ZTV dir: [%s]" % native_separators("C:/ztv/6men")),
            ("ZTV_DIR /ztv/5men\n", "ZTV dir: [%s]" % native_separators("/ztv/5men")),
        ]
        for config, expected in cases:
            with self.subTest(config=config):
                run = run_engine(config=config)
                self.assertIn(expected, run.log)

    def test_default_ztv_dir_that_cannot_work_is_reported(self):
        for name in ("with blank", "semi;colon", LONG_NAME):
            with self.subTest(name=name[:20]):
                with tempfile.TemporaryDirectory() as parent:
                    parent = os.path.realpath(parent)
                    if name == LONG_NAME and WINDOWS:
                        # Windows keeps working folders below 260 characters:
                        # one of 254 makes a default endgame folder of 259.
                        name = "x" * (254 - len(program_path(parent)) - 1)
                    workdir = os.path.join(parent, name)
                    os.mkdir(workdir)
                    provide_book(workdir)
                    proc = run_program([ENGINE], input=b"quit\n", cwd=workdir, timeout=TIMEOUT)
                    lines = program_text(proc.stdout).splitlines()
                    self.assertEqual(proc.returncode, 0)
                    self.assertEqual(lines[:3], OPENING)
                    told = lines[lines.index("feature done=1") + 1:][:2]
                    self.assertEqual(told[0], NO_CONFIG)
                    self.assertTrue(told[1].startswith("tellusererror endgame directory %s/ZTV/"
                                                       % program_path(workdir)), told)
                    self.assertIn("ZTV_DIR", told[1])

    def test_over_long_line_cannot_inject_a_key(self):
        # The tail of the long line, read on its own, would set the hash size.
        long_line = "ZTV_DIR " + "d" * 246 + "HASH_SIZE_EXPONENT 10\n"
        run = run_engine(config=long_line + "PAWN_HASH_EXPONENT 12\n")
        self.assertIn(DEFAULT_TT, run.log)
        self.assertIn("calloc pawnhash table: 4099*32 bytes", run.log)
        self.assertIn("ZTV dir: [%s]" % ("d" * 246), run.log)
        self.assertEqual(run.lines[:3], OPENING)
        self.assertEqual(run.messages()[0], "tellusererror VMZ.cfg line 1 is longer than 254 characters,"
                                            " the rest of it is ignored")

    def test_binary_garbage_config(self):
        garbage = bytes(range(256)) * 40 + b"\nUSE_LOGFILE 2\n\x00\x00HASH_SIZE_EXPONENT 9\n"
        run = run_engine(config=garbage)
        self.assertEqual(run.status, 0)
        self.assertIn("feature done=1", run.lines)
        self.assertIn(DEFAULT_TT, run.log)


class ConfigMistakes(unittest.TestCase):
    """Every line of VMZ.cfg the engine cannot use is reported on the
    interface at start, whatever the log level, naming the line and what
    is used instead: after the feature lines for xboard, after "uciok" as
    an "info string" for UCI."""

    CASES = [
        ("HASH_SIZE_EXPONENT 2O", "2O is not a whole number; using 19 (12 MB)", DEFAULT_TT),
        ("HASH_SIZE_EXPONENT 99", "HASH_SIZE_EXPONENT is greater than 26, that's to much ram! "
                                  "Using 19 (12 MB)", DEFAULT_TT),
        ("CLAIM_DRAWS two", "two is not a whole number; using 2", None),
        ("ZTV_DIR /nonexistent", "the folder %s does not exist; no endgame tables from it"
                                 % native_separators("/nonexistent"), None),
        ("ZTV_RAMUSAGE 64MB", "64MB is not a whole number; using 5", None),
        ("NO_SUCH_KEY 1", "unknown setting; the line is ignored", None),
    ]

    def test_each_mistake_reaches_the_interface(self):
        for protocol in ("xboard", "uci", "--uci"):
            for level in ("0", "2"):
                for line, problem, log_line in self.CASES:
                    with self.subTest(protocol=protocol, level=level, line=line):
                        config = "USE_LOGFILE %s\n%s\n" % (level, line)
                        args = ("--uci",) if protocol == "--uci" else ()
                        stdin = b"xboard\nquit\n" if protocol == "xboard" else b"uci\nisready\nquit\n"
                        run = run_engine(config=config, args=args, stdin=stdin)
                        self.assertEqual(run.status, 0)
                        text = 'VMZ.cfg line 2, "%s": %s' % (line, problem)
                        if protocol == "xboard":
                            self.assertEqual(run.messages()[0], "tellusererror " + text)
                        else:
                            after = run.lines[run.lines.index("uciok") + 1:]
                            self.assertEqual(after[0], "info string " + text)
                            self.assertFalse([l for l in run.lines if l.startswith(("Chess", "feature"))])
                        if level == "2" and log_line:
                            self.assertIn(log_line, run.log)
                        if level == "0":
                            self.assertIsNone(run.log)

    def test_a_file_of_junk_is_counted_not_recited(self):
        config = "".join("junk line %d\n" % i for i in range(40))
        run = run_engine(config=config)
        told = [l for l in run.messages() if l.startswith("tellusererror VMZ.cfg")]
        self.assertEqual(len(told), 11)
        self.assertEqual(told[-1], "tellusererror VMZ.cfg: 30 more lines with problems like these "
                                   "(all of them are in VMZ.log)")
        self.assertEqual(sum(1 for l in run.log if l.startswith("Unknown entry in VMZ.cfg: junk")), 40)


class LongOutput(unittest.TestCase):
    def test_long_file_names_are_cut_not_overflowed(self):
        # Batch modes echo their file name in messages; the lines are cut at
        # the output buffer and the engine ends normally.
        name = "g" * 5000
        for mode in ("book", "epd"):
            with self.subTest(mode=mode):
                run = run_engine(config="", args=(mode, name), stdin=b"")
                self.assertIn(run.status, (0, 1))
                self.assertTrue(any(l.startswith("tellusererror") for l in run.lines))
                for line in run.lines + run.log:
                    self.assertLessEqual(len(line), 1023)


if __name__ == "__main__":
    unittest.main()

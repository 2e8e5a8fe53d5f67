#!/usr/bin/env python3
"""Files and answers shared between the Windows and the native build.

The opening book, the compact book and the ZTV tables have fixed formats:
whichever system writes them, the bytes are the same, and each system reads
what the other wrote. The EPD test suite and a protocol game give the same
output on both systems (thinking lines that only appear when a search runs
longer than a tenth of a second depend on the machine's speed and are left
out). The native programs are taken from VMZ_NATIVE_BIN_DIR (the build/bin
of the native build)."""
import os
import re
import shutil
import unittest

from engine_process import (ENGINE, SOURCE_DIR, VMZTOOL, EngineProcess, WorkFolder, program_text,
                            run_program)

NATIVE_BIN_DIR = os.environ.get("VMZ_NATIVE_BIN_DIR") or os.path.join(SOURCE_DIR, "build", "bin")
NATIVE_ENGINE = os.path.join(NATIVE_BIN_DIR, "vellamordaine")
NATIVE_TOOL = os.path.join(NATIVE_BIN_DIR, "vmztool")
TACTICS = os.path.join(SOURCE_DIR, "tests", "search", "tactics.epd")
SHIPPED_COMPACT_BOOK = os.path.join(SOURCE_DIR, "book", "VMZ_book.zbin")

SYSTEMS = {"Windows": (ENGINE, VMZTOOL), "native": (NATIVE_ENGINE, NATIVE_TOOL)}
OTHER = {"Windows": "native", "native": "Windows"}

MATE_SCORE = 32000
THINKING = re.compile(r"^ +(\d+) +(-?\d+) +(\d+) +(\d+)  (.*)$")


def setUpModule():
    for program in (NATIVE_ENGINE, NATIVE_TOOL):
        if not os.access(program, os.X_OK):
            raise RuntimeError("%s is missing: these tests compare with the native build "
                               "(cmake --build build, or set VMZ_NATIVE_BIN_DIR)" % program)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, cwd, **kw):
    proc = run_program(args, cwd=cwd, timeout=600, **kw)
    if proc.returncode != 0:
        text = lambda data: data if isinstance(data, str) else program_text(data)
        raise AssertionError("%s: status %d\n%s%s" % (args, proc.returncode, text(proc.stdout)[-2000:],
                                                      text(proc.stderr)[-2000:]))
    return proc


def speedless(text):
    """A thinking line's text without the speed that a search past a tenth of
    a second appends, nor the blank before it."""
    return re.sub(r" ?\(\d+\.\dk\)", "", text).rstrip()


ZTV_PATH_OPTION = 'feature option="ZTV Path -path '


def comparable_output(text):
    """Program output without what depends on the machine's speed or on the
    system's name: the library's banner, the times, the thinking lines
    printed only because a search ran past a tenth of a second (those with
    a mate score are printed however fast the search was), and the EPD
    suite's statistics but for its solved count and its unsolved positions;
    the table folder the engine announces as an option."""
    kept = []
    skipping_continuation = False
    for line in text.splitlines():
        if line.startswith("Morvexil 2.1 endgame tables"):
            continue
        if line.startswith("Result by "):
            break  # statistics with times; the solved count follows at the end
        m = THINKING.match(line)
        if m:
            skipping_continuation = abs(int(m.group(2))) <= MATE_SCORE
            if not skipping_continuation:
                kept.append("%s %s - %s  %s" % (m.group(1), m.group(2), m.group(4),
                                                speedless(m.group(5))))
            continue
        if line.startswith("                      "):
            if not skipping_continuation:
                kept.append(speedless(line))
            continue
        skipping_continuation = False
        if line.startswith("Result: "):
            line = re.sub(r", \d+\.\d\d s$", "", line)  # the position's time
        if line.startswith(ZTV_PATH_OPTION):
            # The table folder is the test's own work folder, named per run
            # and per system.
            line = ZTV_PATH_OPTION + '<folder>"'
        kept.append(line)
    solved = re.search(r"\d+/\d+ mates: \d+$", text, re.M)
    if solved:
        kept.append(solved.group(0))
    unsolved = text.find("\nUnsolved: ")
    if unsolved >= 0:
        kept.extend(text[unsolved + 1:].splitlines())
    return kept


class Books(unittest.TestCase):
    def test_book_generation_and_compact_books_give_the_same_bytes(self):
        with WorkFolder(prefix="vmz-cross-book-") as f:
            games = run([NATIVE_TOOL, "random-games", "1500", "11"], cwd=f.path)
            books = {}
            for system, (engine, tool) in SYSTEMS.items():
                os.mkdir(f.file(system))
                f.write(os.path.join(system, "games.pgn"), games.stdout)
                run([engine, "book", "games.pgn"], cwd=f.file(system))
                run([tool, "compact-book", "VMZ_book.bin", "VMZ_book.zbin"], cwd=f.file(system))
                books[system] = read(f.file(os.path.join(system, "VMZ_book.bin")))
                self.assertGreater(len(books[system]), 2000)
            self.assertEqual(books["Windows"], books["native"])
            self.assertEqual(read(f.file("Windows/VMZ_book.zbin")), read(f.file("native/VMZ_book.zbin")))
            # Each system expands the compact book the other one wrote.
            for system, (_, tool) in SYSTEMS.items():
                other = f.file(os.path.join(OTHER[system], "VMZ_book.zbin"))
                run([tool, "expand-book", other, "expanded.bin"], cwd=f.file(system))
                self.assertEqual(read(f.file(os.path.join(system, "expanded.bin"))), books[system], system)

    def test_first_start_expands_the_shipped_compact_book_alike(self):
        with WorkFolder(prefix="vmz-cross-ship-") as f:
            for system, (engine, _) in SYSTEMS.items():
                os.mkdir(f.file(system))
                shutil.copy(SHIPPED_COMPACT_BOOK, f.file(system))
                proc = run([engine], cwd=f.file(system), input=b"quit\n", text=True)
                self.assertIn("Expanding compact book", proc.stdout, system)
            self.assertEqual(read(f.file("Windows/VMZ_book.bin")), read(f.file("native/VMZ_book.bin")))
            self.assertEqual(len(read(f.file("native/VMZ_book.bin"))), 20 * 4072)


class Tables(unittest.TestCase):
    # Pieces and a pawn; larger tables take minutes to build.
    MATERIALS = ["KQK", "KRK", "KPK"]
    POSITIONS = [
        "8/8/8/8/8/2k5/8/KQ6 w - -",
        "8/8/8/3k4/8/8/8/KR6 b - -",
        "8/8/4k3/8/8/8/4P3/4K3 w - -",
        "8/8/4K3/8/4P3/8/8/4k3 b - -",
        "8/8/8/8/8/8/2k5/K2Q4 b - -",
        "8/8/8/8/8/2k5/8/K6Q b - -",
        "8/8/8/8/8/4k3/3p4/3K4 w - -",
    ]

    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder(prefix="vmz-cross-ztv-")
        for system, (_, tool) in SYSTEMS.items():
            run([tool, "ztv-build", *cls.MATERIALS, "--out", cls.folder.file(system)], cwd=cls.folder.path)

    @classmethod
    def tearDownClass(cls):
        cls.folder.close()

    def test_tables_are_the_same_bytes(self):
        for material in self.MATERIALS:
            with self.subTest(material=material):
                name = material + ".ztv"
                self.assertEqual(read(self.folder.file(os.path.join("Windows", name))),
                                 read(self.folder.file(os.path.join("native", name))))

    def test_each_system_verifies_the_tables_of_the_other(self):
        for system, (_, tool) in SYSTEMS.items():
            for material in self.MATERIALS:
                with self.subTest(system=system, material=material):
                    path = self.folder.file(os.path.join(OTHER[system], material + ".ztv"))
                    out = program_text(run([tool, "ztv-verify", path], cwd=self.folder.path).stdout)
                    self.assertRegex(out, r"\d+ positions checked, 0 mismatches")

    def test_probes_answer_alike_on_either_system_s_tables(self):
        for fen in self.POSITIONS:
            answers = set()
            for system, (_, tool) in SYSTEMS.items():
                for tables in SYSTEMS:
                    out = run([tool, "probe", "--dir", self.folder.file(tables), fen], cwd=self.folder.path,
                              text=True).stdout
                    answers.add("\n".join(comparable_output(out)))
            self.assertEqual(len(answers), 1, "%s: %s" % (fen, answers))
            self.assertNotIn("result: no table", answers.pop(), fen)


class SameOutput(unittest.TestCase):
    def test_epd_suite(self):
        outputs = {}
        with WorkFolder(prefix="vmz-cross-epd-") as f:
            for system, (engine, _) in SYSTEMS.items():
                os.mkdir(f.file(system))
                proc = run([engine, "epd", TACTICS, "n50"], cwd=f.file(system), text=True)
                outputs[system] = comparable_output(proc.stdout)
        self.assertEqual(outputs["Windows"], outputs["native"])
        self.assertTrue(any(line.startswith("Total: ") for line in outputs["native"]))

    def test_text_files_written_on_windows_are_read_natively(self):
        # The Windows engine writes its failure file with CR LF line ends;
        # the native engine runs it as a suite of its own.
        with WorkFolder(prefix="vmz-cross-text-") as f:
            f.write("suite.epd", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Kf1; id \"wrong\";\n"
                                 "4k3/8/4K3/8/8/8/8/R7 w - - bm Kd6; id \"also wrong\";\n")
            run([ENGINE, "epd", "suite.epd", "n5"], cwd=f.path)
            failed = read(f.file("VMZ_fail.epd"))
            self.assertEqual(failed.count(b"\r\n"), 2)
            f.write("again.epd", failed)
            out = run([NATIVE_ENGINE, "epd", "again.epd", "n5"], cwd=f.path, text=True).stdout
            self.assertEqual(re.findall(r"^EPD: (.*)$", out, re.M),
                             ['6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Kf1; id "wrong";',
                              '4k3/8/4K3/8/8/8/8/R7 w - - bm Kd6; id "also wrong";'])

    def test_protocol_game(self):
        # Moves and replies of a game at a fixed depth, each reply awaited
        # before the next line is sent, as an interface does. A new position
        # comes in force mode, as xboard sends it: an engine on move would
        # otherwise start on it before it reads the "go" behind it, or after,
        # as the input happens to arrive.
        script = [["xboard", "protover 2", "new", "nopost", "level 0 100 0", "time 600000", "otim 600000",
                   "sd 5", "usermove e2e4"],
                  ["usermove g1f3"], ["bk", "hint", "usermove b1c3"],
                  ["force", "undo", "undo", "usermove f1c4", "go"],
                  ["force", "setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 b - -", "go"],
                  ["usermove a1a8"],
                  ["result 1-0 {White mates}", "new", "sd 5", "force", "usermove d2d4", "go"]]
        transcripts = {}
        for system, (engine, _) in SYSTEMS.items():
            with WorkFolder(prefix="vmz-cross-game-") as f:
                f.empty_book()
                f.write("VMZ.cfg", "USE_LOGFILE 0\nHASH_SIZE_EXPONENT 16\n")
                e = EngineProcess(f.path, program=engine)
                try:
                    e.send("xboard")
                    e.expect("feature done=1")
                    for lines in script:
                        e.send(*lines)
                        e.expect(re.compile(r"^(My move is: |0-1|1-0|1/2-1/2)"))
                    e.sync()
                    e.send("quit")
                    self.assertEqual(e.finish(), 0, system)
                finally:
                    e.close()
                transcripts[system] = comparable_output("\n".join(e.lines))
        self.assertEqual(transcripts["Windows"], transcripts["native"])
        self.assertGreater(sum(1 for l in transcripts["native"] if l.startswith("My move is: ")), 4)


if __name__ == "__main__":
    unittest.main()

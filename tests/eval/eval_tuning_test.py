#!/usr/bin/env python3
"""The evaluation-fitting kit of vmztool over pipes: the weight sources are
exactly what the tool writes, a weights file changes the evaluation it is
read into, positions come out of SAN and coordinate games alike, the
linearization leaves out what it must, and a fit from slopes finds the
weights that produced its labels."""
import os
import shutil
import struct
import tempfile
import unittest

from engine_process import VMZTOOL, WINDOWS, run_program, run_tool

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WEIGHT_SOURCES = ["engine/eval/eval_weights.cpp", "engine/board/piece_square_weights.cpp"]


class EvalTuning(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vmz-tuning-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def weights(self, *args):
        out = run_tool("eval-weights", *args)
        self.assertEqual(out.returncode, 0, out.stderr)
        return dict(((name, int(index)), int(value)) for name, index, value in
                    (line.split() for line in out.stdout.splitlines()))

    def test_the_sources_are_what_the_tool_writes(self):
        for source in WEIGHT_SOURCES:
            os.makedirs(os.path.dirname(os.path.join(self.folder, source)), exist_ok=True)
        out = run_tool("eval-weights", "--sources", self.folder)
        self.assertEqual(out.returncode, 0, out.stderr)
        for source in WEIGHT_SOURCES:
            with self.subTest(source=source):
                with open(os.path.join(SOURCE_ROOT, source)) as f:
                    shipped = f.read()
                with open(os.path.join(self.folder, source)) as f:
                    written = f.read()
                self.assertEqual(written, shipped)

    def test_a_weights_file_round_trips_and_changes_the_evaluation(self):
        built_in = self.weights()
        self.assertGreater(len(built_in), 1000)
        self.assertIn(("tempo", 0), built_in)
        text = "".join("%s %d %d\n" % (name, index, value) for (name, index), value in built_in.items())
        changed = text.replace("tempo 0 %d\n" % built_in[("tempo", 0)], "tempo 0 500\n")
        self.assertEqual(self.weights(self.write("same.weights", text)), built_in)
        read = self.weights(self.write("changed.weights", changed))
        self.assertEqual(read[("tempo", 0)], 500)
        # The tempo goes to the side to move: its slope is +1 for White to
        # move and -1 for Black to move, in White's view.
        labelled = self.write("tempo.txt", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1;1.0;80;1\n"
                                           "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1;1.0;80;1\n")
        out = run_tool("eval-linearize", labelled, self.path("tempo.lin"), "--weights", self.path("changed.weights"))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("2 positions linearized, 0 left out", out.stderr)

    def test_positions_from_san_and_coordinate_games(self):
        pgn = self.write("games.pgn",
                         '[Result "1-0"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n'
                         '[Result "0-1"]\n\ne2e4 e7e5 g1f3 b8c6 {a comment} 0-1\n\n'
                         '[Result "*"]\n\n1. d4 d5 *\n')
        out = run_tool("positions", pgn, "4", self.path("pos.txt"))
        self.assertEqual(out.returncode, 0, out.stderr)
        with open(self.path("pos.txt")) as f:
            lines = f.read().splitlines()
        # Plies 4..6 of the first game, ply 4 of the second; the unfinished
        # game has no result to learn from.
        self.assertEqual(len(lines), 4, lines)
        self.assertEqual(lines[0], "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 1;1.0")
        self.assertEqual(lines[3], "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 1;0.0")

    def test_linearize_leaves_out_checks_tactics_decided_and_broken_lines(self):
        labelled = self.write("mixed.txt", "\n".join([
            "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1;0.5;30;1",   # kept
            "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1;0.0;-900;1",                              # in check
            "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1;0.5;30;0",   # tactical best move
            "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1;1.0;3000;1",                            # decided
            "not a position;0.5;0;1",
            "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1;0.5",         # fields missing
        ]) + "\n")
        out = run_tool("eval-linearize", labelled, self.path("mixed.lin"))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("1 positions linearized, 5 left out", out.stderr)

    def test_a_fit_recovers_the_weights_behind_its_labels(self):
        # Labels made by the evaluation itself with a larger tempo: the fit,
        # at the scale the labels were made with, moves the tempo towards it.
        built_in = self.weights()
        text = "".join("%s %d %d\n" % (name, index, value) for (name, index), value in built_in.items())
        fens = ["rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR %s KQkq - 0 1",
                "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R %s KQkq - 0 1",
                "4k3/8/8/8/8/8/4P3/4K3 %s - - 0 1",
                "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2NBPN2/PP3PPP/R2QK2R %s KQkq - 0 1"]
        lines = []
        for fen in fens:
            for side in "wb":
                position = fen % side
                score = int(run_tool("eval", position).stdout.split()[-1])
                white_view = score if side == "w" else -score
                # 100 points of tempo more than the built-in weights give.
                lines.append("%s;0.5;%d;1" % (position, white_view + (100 if side == "w" else -100)))
        labelled = self.write("tempo.txt", "\n".join(lines) + "\n")
        out = run_tool("eval-linearize", labelled, self.path("tempo.lin"))
        self.assertEqual(out.returncode, 0, out.stderr)
        # Labels are Stockfish-style centipawns, chances at ln 10 / 400 a point.
        out = run_tool("eval-fit", self.path("fitted.weights"), self.path("tempo.lin"), "--scale", "0.0057565",
                       "--epochs", "300", "--pull", "0", "--threads", "2")
        self.assertEqual(out.returncode, 0, out.stderr)
        fitted = self.weights(self.path("fitted.weights"))
        self.assertGreater(fitted[("tempo", 0)], built_in[("tempo", 0)] + 50, out.stderr)

    def test_damaged_input_gets_a_message(self):
        damaged = self.write("damaged.lin", "VMZLIN01 but nothing that follows makes sense")
        for args in (["eval-fit", self.path("out.weights"), damaged],
                     ["eval-fit", self.path("out.weights"), self.path("missing.lin")],
                     ["eval-linearize", self.path("missing.txt"), self.path("x.lin")],
                     ["eval-weights", self.path("missing.weights")],
                     ["positions", self.path("missing.pgn"), "8", self.path("pos.txt")],
                     ["eval-linearize"]):
            with self.subTest(args=args[0]):
                out = run_tool(*args)
                self.assertGreater(out.returncode, 0)
                self.assertLess(out.returncode, 128, "crashed")
                self.assertNotEqual(out.stderr.strip(), "", "no message")

    def test_a_folder_given_as_the_input_is_an_error(self):
        # A folder opens as a stream on POSIX systems and then fails to
        # read; no command may take it for an empty collection.
        folder = self.path("sub")
        os.mkdir(folder)
        for args in (["positions", folder, "4", self.path("pos.txt")],
                     ["openings", folder, "4"],
                     ["eval-linearize", folder, self.path("x.lin")],
                     ["depth-step-sample", folder, "1", "1", self.path("sample.csv")],
                     ["table-check", folder, "--player", "x"]):
            with self.subTest(args[0]):
                out = run_tool(*args)
                self.assertEqual(out.returncode, 1, out.stderr)
                self.assertRegex(out.stderr, r"^vmztool %s: cannot (open|read) \S*sub[ \n]" % args[0])

    def test_a_damaged_linearized_file_is_refused_in_bounded_memory_and_time(self):
        # Counts in the file are held against the build and the file's own
        # size before anything is sized by them: the first case once made
        # the tool allocate 7.8 GB for 45 bytes.
        weights = len(self.weights())
        header = b"VMZLIN01" + struct.pack("<I", weights) + struct.pack("<%di" % weights, *([0] * weights))
        record = struct.pack("<ffI", 0.5, 10.0, 1) + struct.pack("<H", 0) + struct.pack("<f", 1.0)
        cases = {
            "count from text": (b"VMZLIN01 but nothing that follows makes sense", "this build %d" % weights),
            "weight count too large": (b"VMZLIN01" + struct.pack("<I", 0xFFFFFFF0) + b"\0" * 64,
                                       "this build %d" % weights),
            "weights cut short": (header[:-40], "damaged after 0 positions"),
            "record with more slopes than weights": (header + record + struct.pack("<ffI", 0.5, 1.0, 0x7FFFFFFF),
                                                     "damaged after 1 positions"),
            "slope of a weight the build lacks": (header + struct.pack("<ffIHf", 0.5, 1.0, 1, 0xFFFF, 1.0),
                                                  "damaged after 0 positions"),
            "record cut short": (header + record + record[:-3], "damaged after 1 positions"),
            "not a linearized file": (b"[Event \"a PGN file\"]\n", "is not a file of eval-linearize"),
        }
        for name, (data, message) in cases.items():
            with self.subTest(name):
                path = self.path("damaged.lin")
                with open(path, "wb") as f:
                    f.write(data)
                out = run_program([VMZTOOL, "eval-fit", self.path("out.weights"), path], text=True, timeout=60,
                                  memory_limit=None if WINDOWS else 512 << 20)
                self.assertEqual(out.returncode, 1, out.stderr)
                self.assertIn(message, out.stderr)
                self.assertFalse(os.path.exists(self.path("out.weights")))

    def test_a_malformed_weights_file_is_refused(self):
        built_in = self.weights()
        good = "".join("%s %d %d\n" % (name, index, value) for (name, index), value in built_in.items())
        cases = {
            "a value that is no number": ("tempo 0 x\n" + good, 1),
            "a line cut short": (good + "tempo 0\n", len(built_in) + 1),
            "text after the value": ("tempo 0 5 7\n" + good, 1),
        }
        for name, (text, line) in cases.items():
            with self.subTest(name):
                out = run_tool("eval-weights", self.write("bad.weights", text))
                self.assertEqual(out.returncode, 1, out.stdout[:200])
                self.assertIn("line %d of " % line, out.stderr)
                self.assertIn('bad.weights is not "name index value"', out.stderr)
        # Blank lines and names this build does not know are no fault.
        out = run_tool("eval-weights", self.write("fine.weights", "\nnoSuchWeight 0 1\n" + good + "\n"))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("1 unknown weights", out.stderr)

if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The EPD test-suite mode of the real program: known tactics are solved
within small node limits, bad lines are echoed and skipped, and the limit
word stops each search where it says. Each case runs in a fresh folder."""
import os
import re
import tempfile
import time
import unittest

from engine_process import ENGINE, WorkFolder, native_separators, run_program

HERE = os.path.dirname(os.path.abspath(__file__))
TACTICS = os.path.join(HERE, "tactics.epd")

MIDDLEGAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - bm Qxf6; id \"busy middlegame\";\n"


def read_text(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="latin-1") as f:
        return f.read()


def run_suite(epd_path, *limit, timeout=120):
    with WorkFolder(prefix="vmz-epd-") as folder:
        start = time.monotonic()
        proc = run_program([ENGINE, "epd", epd_path, *limit], cwd=folder.path, timeout=timeout,
                           text=True)
        elapsed = time.monotonic() - start
        return (proc.returncode, proc.stdout, folder.read("VMZ.log") or "", folder.read("VMZ_fail.epd"),
                elapsed)


def start_up_seconds(epd_path):
    """How long the program takes when its search ends at once: under Wine
    and on a loaded machine a good part of a second, which the time-limit
    tests allow on top of their limit."""
    return run_suite(epd_path, "d1")[4]


def write_file(content, binary=False):
    fd, path = tempfile.mkstemp(suffix=".epd")
    with os.fdopen(fd, "wb" if binary else "w") as f:
        f.write(content)
    return path


def totals(out):
    return re.findall(r"^Total: (\d+)/(\d+) \[", out, re.M)


def searched_nodes(log):
    return [int(n) for n in re.findall(r"target depth:\d+, duration:[\d.]+, nodes:(\d+)", log)]


class Tactics(unittest.TestCase):
    def test_every_tactic_is_solved_within_a_small_node_limit(self):
        code, out, log, failed, _ = run_suite(TACTICS, "n50")
        self.assertEqual(code, 0)
        positions = len([l for l in read_text(TACTICS).splitlines() if l.strip()])
        self.assertEqual(totals(out)[-1], (str(positions), str(positions)), out)
        self.assertEqual(failed, "")
        self.assertIn("Result by depth:", out)
        self.assertRegex(out, r"Totals:  \n\d+\.\d\d +\d+\.\d +\d+\.\d\d  %d/%d mates: \d+" % (positions, positions))
        self.assertEqual(out.splitlines()[-1], "Unsolved: none")

    def test_a_found_mate_is_reported_with_its_distance(self):
        code, out, _, _, _ = run_suite(TACTICS, "n50")
        # depth, score, centiseconds, nodes, then the line ending in the mate marker
        self.assertRegex(out, r"\n  1 32766 +\d+ +\d+  a1a8 #")
        self.assertRegex(out, r"\n +\d+ 32762 +\d+ +\d+  f6a6 ")

    def test_a_failed_position_is_copied_to_the_failure_file(self):
        line = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Kf1; id \"wrong solution\";"
        path = write_file(line + "\n")
        code, out, log, failed, _ = run_suite(path, "n20")
        self.assertEqual(code, 0)
        self.assertEqual(failed, line + "\n")
        self.assertIn("FAILED", log)
        self.assertEqual(totals(out)[-1], ("0", "1"))


class Report(unittest.TestCase):
    """What the suite prints for a reader: one result line per position with
    mates in moves, headed tables, the unsolved positions by id at the end,
    one message for a solution that does not read, and no blank thinking
    lines."""

    LINES = [
        '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#; id "back rank";',
        # A mate found and posted at once, then a search that posts nothing
        # early: a blank line used to leak from the one into the other.
        'rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - bm Qh4#; id "fool";',
        '6k1/5ppp/8/8/8/8/1q3PPP/4R1K1 b - - am Qb1; id "after a mate";',
        # An early line of being mated, superseded by one not posted.
        'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR b KQkq - am a6; id "mated line superseded";',
        'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - bm Zz9; id "bad";',
        '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Kf1;',
        '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Kf1; id "wrong";',
        'r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - bm Ra6; id "rook lift";',
        # Only an operation of its own is the id, not a word in a string.
        '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - c0 "no id here; id x"; bm Kf1; id  "quoted; with a semicolon" ;',
    ]

    @classmethod
    def setUpClass(cls):
        path = write_file("\n".join(cls.LINES) + "\n")
        cls.code, cls.out, _, _, _ = run_suite(path, "n20")
        os.remove(path)
        cls.lines = cls.out.splitlines()

    def test_each_position_ends_with_its_result_and_mates_count_moves(self):
        self.assertEqual(self.code, 0)
        results = re.findall(r"^Result: .*$", self.out, re.M)
        self.assertEqual(len(results), 8, results)
        self.assertRegex(results[0], r"^Result: solved, Ra8 mate in 1, depth 1, \d+ nodes, \d+\.\d\d s$")
        self.assertRegex(results[1], r"^Result: solved, Qh4 mate in 1, ")
        self.assertRegex(results[2], r"^Result: solved, \S+ score -?\d+, depth \d+, ")
        self.assertRegex(results[4], r"^Result: not solved, Ra8 mate in 1, ")
        self.assertRegex(results[6], r"^Result: solved, Ra6 mate in 3, ")

    def test_no_blank_thinking_lines(self):
        self.assertNotIn(" 0 0 0 0 ", self.lines)
        self.assertFalse(any(l.strip() == "0 0 0 0" for l in self.lines))

    def test_a_solution_that_does_not_read_is_said_once(self):
        at = self.lines.index("EPD: " + self.LINES[4])
        self.assertEqual(self.lines[at + 1],
                         "tellusererror EPD line skipped, its bm Zz9 is not a legal move of the position: "
                         + self.LINES[4])
        self.assertTrue(self.lines[at + 2].startswith("EPD: "), self.lines[at:at + 4])
        self.assertNotIn("SAN", self.out)
        self.assertEqual(totals(self.out)[-1], ("5", "8"))

    def test_the_tables_have_column_headers(self):
        for title, header in (("Result by depth:", " depth      nodes    time  solved (with mates) (so far)"),
                              ("Result by time:", "depth     nodes      time  solved (with mates) (so far)"),
                              ("Result by nodes:", "depth       nodes    time  solved (with mates) (so far)")):
            with self.subTest(title):
                at = self.lines.index(title)
                self.assertEqual(self.lines[at + 1:at + 3], ["", header])
                # The nodes and time columns end where their names do.
                row = re.match(r"^(\[? *[\d.]+\]?) +(\[? *[\d.]+\]?) +(\[? *[\d.]+\]?)  \d", self.lines[at + 3])
                self.assertIsNotNone(row, self.lines[at + 3])
                self.assertEqual([row.end(2), row.end(3)],
                                 [header.index("nodes") + 5, header.index("time") + 4], self.lines[at + 3])

    def test_the_unsolved_positions_are_listed_by_id_at_the_end(self):
        self.assertEqual(self.lines[-4:], ["Unsolved: 3 of 8",
                                           "  line 6 (no id), played Ra8",
                                           "  wrong (line 7), played Ra8",
                                           "  quoted; with a semicolon (line 9), played Ra8"])


class BadInput(unittest.TestCase):
    def test_bad_lines_are_echoed_and_skipped(self):
        good = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#;"
        avoid = "4k3/8/4K3/8/8/8/8/R7 w - - am Ra2;"
        lines = [
            good + "\r\n",                                   # CR/LF ending
            "this is not a position\n",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n",  # no operation
            "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4;\n",  # 63 squares
            "8/8/8/8/8/8/8/8 w - - bm e4;\n",                # no kings
            "\n",
            good + " c0 \"" + "x" * 1500 + "\";\n",          # longer than 1023 characters
            "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - bm Zz9;\n",
            avoid + "\n",
            good,                                            # no line end at the end of the file
        ]
        path = write_file("".join(lines), binary=False)
        code, out, log, failed, _ = run_suite(path, "n10")
        self.assertEqual(code, 0, out)
        echoed = re.findall(r"^EPD: (.*)$", out, re.M)
        self.assertEqual(len(echoed), len(lines))
        self.assertEqual(echoed[0], good)                    # without the CR
        self.assertTrue(all("\r" not in e for e in echoed))
        self.assertTrue(len(echoed[6]) <= 1023)
        self.assertEqual(totals(out)[-1], ("3", "3"), out)   # the three good lines only
        self.assertIn("tellusererror", out)

    def test_binary_garbage_is_skipped(self):
        path = write_file(bytes(range(256)) * 8 + b"\n" + b"\x00\xff" * 700, binary=True)
        code, out, _, _, _ = run_suite(path, "n10")
        self.assertEqual(code, 0)
        self.assertIn("Totals:", out)

    def test_a_folder_is_reported(self):
        with WorkFolder(prefix="vmz-epd-folder-") as folder:
            code, out, _, _, _ = run_suite(folder.path)
        self.assertEqual(code, 0)
        self.assertRegex(out, r"tellusererror Failed to (open|read) epdfile: %s"
                         % re.escape(native_separators(folder.path)))

    def test_a_missing_file_is_reported(self):
        code, out, _, _, _ = run_suite("/nonexistent/suite.epd")
        self.assertEqual(code, 0)
        self.assertIn("tellusererror Failed to open epdfile: %s" % native_separators("/nonexistent/suite.epd"),
                      out)


class Limits(unittest.TestCase):
    def setUp(self):
        self.busy = write_file(MIDDLEGAME)

    def test_a_hard_time_limit_returns_within_the_second(self):
        start_up = start_up_seconds(self.busy)
        code, out, log, _, elapsed = run_suite(self.busy, "t1")
        self.assertEqual(code, 0)
        self.assertLess(elapsed, start_up + 1.0 + 1.5)  # behaviour, not speed: a generous margin
        self.assertIn("Max time: 1.00", log)

    def test_a_node_limit_stops_just_past_it(self):
        code, out, log, _, _ = run_suite(self.busy, "n30")
        self.assertIn("Max nodes: 30000", log)
        nodes = searched_nodes(log)
        self.assertEqual(len(nodes), 1, log)
        self.assertGreater(nodes[0], 30000)
        self.assertLess(nodes[0], 36000)

    def test_a_depth_limit_reports_that_depth(self):
        code, out, log, _, _ = run_suite(self.busy, "d3")
        self.assertIn("Max depth: 3", log)
        self.assertIn("target depth:4,", log)  # iteration 4 stops at its first node
        self.assertNotRegex(out, r"\[   4\]")

    def test_a_malformed_limit_word_is_ignored(self):
        path = write_file("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#;\n")
        for word in ("nabc", "t", "x5", "t-1", "d7x"):
            code, out, log, _, _ = run_suite(path, word)
            self.assertEqual(code, 0, word)
            self.assertIn("Ignoring malformed search limit: %s" % word, log)
            self.assertNotIn("Using default search limit:", log)
            self.assertEqual(totals(out)[-1], ("1", "1"), word)

    def test_no_limit_at_all_falls_back_to_one_second(self):
        start_up = start_up_seconds(self.busy)
        code, out, log, _, elapsed = run_suite(self.busy, "n0")
        self.assertIn("Using default search limit:", log)
        self.assertIn("Max time: 1.00", log)
        self.assertLess(elapsed, start_up + 1.0 + 1.5)


if __name__ == "__main__":
    unittest.main()

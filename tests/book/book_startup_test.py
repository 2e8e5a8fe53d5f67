#!/usr/bin/env python3
"""Whole-program tests of the engine's start with a missing or damaged
opening book: it says so once and plays without the book (xboard would
otherwise show a popup and lose its engine), and a damaged compact book
beside a usable full book stays quiet.
"""
import os
import re
import shutil
import struct
import time
import unittest

from engine_process import ENGINE, SOURCE_DIR, EngineProcess, WorkFolder

MOVE = re.compile(r"^My move is: [a-h][1-8][a-h][1-8][qrbn]?$")
SHIPPED_COMPACT = os.path.join(SOURCE_DIR, "book", "VMZ_book.zbin")


def book(*keys):
    """A book file of entries with the given (lo, hi) keys, in that order."""
    return b"".join(struct.pack("<IIIHHHH", lo, hi, 3, 0, 0, 0, 0) for lo, hi in keys)


GOOD = book((5, 1), (9, 1), (1, 2), (7, 300))


class BookAtStartUp(unittest.TestCase):
    def start(self, folder):
        """Starts the engine, returns the lines of its start-up (its
        messages follow "feature done=1") and checks that it then plays a
        move."""
        e = EngineProcess(folder.path)
        try:
            e.send("xboard", "protover 2")
            e.expect("feature done=1", timeout=60)
            e.sync()
            before = list(e.lines)
            e.send("new", "level 0 1 0", "sd 2", "go")
            e.expect(MOVE, timeout=60)
            e.send("quit")
            self.assertEqual(e.finish(), 0)
        finally:
            e.close()
        return before

    def test_missing_or_damaged_book_is_reported_once_and_play_goes_on(self):
        cases = [
            ("missing", None, "telluser Opening book VMZ_book.bin not found; playing without a book"),
            ("truncated", GOOD[:-7], "tellusererror Opening book VMZ_book.bin is damaged: its size, "
                                     "73 bytes, is not a multiple of 20; playing without a book"),
            ("unsorted", book((9, 1), (5, 1)), "tellusererror Opening book VMZ_book.bin is damaged: its keys "
                                               "are out of order at entry 1 of 2; playing without a book"),
        ]
        for name, data, message in cases:
            with self.subTest(name), WorkFolder(prefix="vmzbookstart.") as folder:
                if data is not None:
                    folder.write("VMZ_book.bin", data)
                before = self.start(folder)
                told = [l for l in before if l.startswith(("telluser", "tellusererror"))
                        and "VMZ.cfg" not in l]
                self.assertEqual(told, [message])
                self.assertEqual(folder.read("VMZ_book.bin", binary=True), data)

    def test_damaged_compact_book_beside_a_good_full_book_stays_quiet(self):
        with WorkFolder(prefix="vmzbookstart.") as folder:
            folder.write("VMZ_book.bin", GOOD)
            old = time.time() - 100
            os.utime(folder.file("VMZ_book.bin"), (old, old))
            folder.write("VMZ_book.zbin", open(SHIPPED_COMPACT, "rb").read()[:-5])
            for start in range(2):
                before = self.start(folder)
                told = [l for l in before if l.startswith(("telluser", "tellusererror"))
                        and "VMZ.cfg" not in l]
                self.assertEqual(told, [], "start %d" % start)
                self.assertEqual(folder.read("VMZ_book.bin", binary=True), GOOD)
                self.assertIn("VMZ_book.zbin", folder.read("VMZ.log") or "")

    def test_expansion_message(self):
        with WorkFolder(prefix="vmzbookstart.") as folder:
            shutil.copy(SHIPPED_COMPACT, folder.file("VMZ_book.zbin"))
            before = self.start(folder)
            self.assertIn("telluser Expanding compact book. This is only done the first time "
                          "Vellamordaine is run.", before)
            self.assertFalse(any("733MHz" in l for l in before))


if __name__ == "__main__":
    unittest.main()

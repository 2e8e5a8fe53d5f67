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

    def test_a_damaged_expansion_is_detected_and_expanded_again(self):
        """A full book cut short on an entry boundary keeps its keys in order;
        beside the compact book it came from, its missing entries show, and
        it must not shadow the compact book. Keys out of order show by
        themselves. A book of other games beside the compact book is used."""
        with WorkFolder(prefix="vmzbookstart.") as folder:
            shutil.copy(SHIPPED_COMPACT, folder.file("VMZ_book.zbin"))
            self.start(folder)
            expanded = folder.read("VMZ_book.bin", binary=True)
            count = len(expanded) // 20
        half = (count // 2) * 20
        swapped = expanded[20:40] + expanded[:20] + expanded[40:]
        expanding = "; expanding VMZ_book.zbin again"
        cases = [
            ("cut on an entry boundary", expanded[:half],
             "telluser Opening book VMZ_book.bin is damaged: it holds %d of the %d entries of "
             "VMZ_book.zbin" % (half // 20, count) + expanding),
            ("one entry lost", expanded[:-20],
             "telluser Opening book VMZ_book.bin is damaged: it holds %d of the %d entries of "
             "VMZ_book.zbin" % (count - 1, count) + expanding),
            ("empty", b"",
             "telluser Opening book VMZ_book.bin is damaged: it holds 0 of the %d entries of "
             "VMZ_book.zbin" % count + expanding),
            ("keys out of order", swapped,
             "telluser Opening book VMZ_book.bin is damaged: its keys are out of order at entry 1 of %d"
             % count + expanding),
            ("another book", GOOD, None),
        ]
        for name, data, message in cases:
            with self.subTest(name), WorkFolder(prefix="vmzbookstart.") as folder:
                shutil.copy(SHIPPED_COMPACT, folder.file("VMZ_book.zbin"))
                old = time.time() - 100
                os.utime(folder.file("VMZ_book.zbin"), (old, old))
                folder.write("VMZ_book.bin", data)
                before = self.start(folder)
                told = [l for l in before if l.startswith(("telluser", "tellusererror"))
                        and "VMZ.cfg" not in l]
                if message is None:
                    self.assertEqual(told, [])
                    self.assertEqual(folder.read("VMZ_book.bin", binary=True), data)
                    continue
                self.assertEqual(told[0], message)
                self.assertTrue(told[1].startswith("telluser Expanding compact book."), told)
                self.assertEqual(len(told), 2, told)
                self.assertEqual(folder.read("VMZ_book.bin", binary=True), expanded)
                self.assertEqual(folder.read("VMZ_book_old_and_not_used.bin", binary=True), data)

    def test_expansion_message(self):
        with WorkFolder(prefix="vmzbookstart.") as folder:
            shutil.copy(SHIPPED_COMPACT, folder.file("VMZ_book.zbin"))
            before = self.start(folder)
            self.assertIn("telluser Expanding compact book. This is only done the first time "
                          "Vellamordaine is run.", before)
            self.assertFalse(any("733MHz" in l for l in before))


if __name__ == "__main__":
    unittest.main()

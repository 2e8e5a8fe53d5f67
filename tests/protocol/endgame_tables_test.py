#!/usr/bin/env python3
"""What the engine tells the interface about its endgame tables: a table
that differs from its folder's MANIFEST.sha256 is left out and named, a
folder without a manifest is used with one line saying its tables are
unchecked. The fixture is the shipped KRKP table with 40 bytes of its
exception data flipped, beside the shipped manifest: no header check sees
that damage (`vmztool ztv-verify` finds 58 wrong answers in it).
"""
import os
import re
import shutil
import unittest

from engine_process import SOURCE_DIR, VMZTOOL, EngineProcess, WorkFolder, run_program

SHIPPED = os.path.join(SOURCE_DIR, "tables")
KRKP_FEN = "8/8/4k3/8/8/2p5/8/1R2K3 w - - 0 1"
ALTERED = ("tellusererror Endgame table left out: KRKP.ztv dropped: altered (its checksum differs "
           "from MANIFEST.sha256); table not used")
UNCHECKED = re.compile(r"^(telluser|info string) Endgame tables: (.*) unchecked: no MANIFEST.sha256 "
                       r"beside the tables, they are used unchecked$")


def table_folder(folder, altered, manifest=True):
    """KRKP in `folder`, flipped when `altered`, with the shipped manifest."""
    os.makedirs(folder)
    with open(os.path.join(SHIPPED, "KRKP.ztv"), "rb") as f:
        data = bytearray(f.read())
    if altered:
        for i in range(11000, 11040):
            data[i] ^= 0xFF
    with open(os.path.join(folder, "KRKP.ztv"), "wb") as f:
        f.write(data)
    if manifest:
        shutil.copy(os.path.join(SHIPPED, "MANIFEST.sha256"), folder)


class Tables(unittest.TestCase):
    def start(self, altered, manifest=True, args=(), config=""):
        work = WorkFolder(prefix="vmz-tables-")
        self.addCleanup(work.close)
        work.empty_book()
        table_folder(work.file("ZTV"), altered, manifest)
        work.write("VMZ.cfg", "ZTV_DIR %s\n%s" % (work.file("ZTV"), config))
        e = EngineProcess(work.path, args)
        self.addCleanup(e.close)
        e.work = work
        return e

    def xboard_messages(self, e):
        """The start-up's lines after "feature done=1", up to a marker."""
        e.send("xboard", "protover 2")
        e.expect("feature done=1")
        start = len(e.lines)
        e.sync()
        return e.lines[start:-1]

    def test_an_altered_table_is_refused_and_named(self):
        e = self.start(altered=True, config="USE_LOGFILE 1\n")
        told = self.xboard_messages(e)
        self.assertIn(ALTERED, told)
        self.assertFalse([l for l in told if UNCHECKED.match(l)], told)
        e.send("quit")
        self.assertEqual(e.finish(), 0)
        self.assertIn(ALTERED, e.work.read("VMZ.log").splitlines())

    def uci_tbhits(self, e):
        """Table hits of a short search of KRKP, and the lines after uciok."""
        e.send("uci")
        e.expect("uciok")
        start = len(e.lines)
        e.send("isready")
        e.expect("readyok")
        after = e.lines[start:-1]
        e.send("position fen " + KRKP_FEN, "go depth 2")
        e.expect(re.compile(r"^bestmove "))
        hits = [int(m.group(1)) for m in (re.search(r" tbhits (\d+)", l) for l in e.lines) if m]
        e.send("quit")
        self.assertEqual(e.finish(), 0)
        return max(hits), after

    def test_the_altered_table_is_not_used(self):
        # The same search with the intact table is answered from it.
        intact, _ = self.uci_tbhits(self.start(altered=False, args=("--uci",)))
        self.assertGreater(intact, 0)
        hits, after = self.uci_tbhits(self.start(altered=True, args=("--uci",)))
        self.assertEqual(hits, 0)
        self.assertIn(ALTERED.replace("tellusererror ", "info string "), after)
        # The library itself gives no table for that material.
        with WorkFolder(prefix="vmz-tables-probe-") as folder:
            for altered, answer in ((False, "1"), (True, "7")):
                shutil.rmtree(folder.file("ZTV"), ignore_errors=True)
                table_folder(folder.file("ZTV"), altered)
                probe = run_program([VMZTOOL, "probe", "--dir", "ZTV", KRKP_FEN], cwd=folder.path,
                                    timeout=60, text=True)
                self.assertEqual(probe.stdout.strip().splitlines()[-1], answer, probe.stdout)

    def test_a_folder_without_a_manifest_is_used_unchecked(self):
        for args in ((), ("--uci",)):
            with self.subTest(args=args):
                e = self.start(altered=False, manifest=False, args=args)
                if args:
                    hits, told = self.uci_tbhits(e)
                    self.assertGreater(hits, 0)
                else:
                    told = self.xboard_messages(e)
                unchecked = [l for l in told if UNCHECKED.match(l)]
                self.assertEqual(len(unchecked), 1, told)
                self.assertTrue(unchecked[0].startswith("info string" if args else "telluser"))
                self.assertTrue(UNCHECKED.match(unchecked[0]).group(2).rstrip("/\\").endswith("ZTV"))


if __name__ == "__main__":
    unittest.main()

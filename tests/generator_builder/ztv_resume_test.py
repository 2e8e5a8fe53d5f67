#!/usr/bin/env python3
"""An interrupted vmztool ztv-build goes on where it stopped: run again with
--missing, it keeps every table it had finished (file and manifest line)
and builds again the one it was building, whether the build died while
writing that file (a temporary file left) or after writing it but before
its manifest line; the folder then holds exactly what an uninterrupted
build writes. Killed for real in the middle of a run, the same."""
import os
import signal
import shutil
import subprocess
import time
import unittest

from engine_process import VMZTOOL, WINDOWS, WorkFolder, command, run_tool

THREE_MEN = ["KQK.ztv", "KRK.ztv", "KBK.ztv", "KNK.ztv", "KPK.ztv"]
WHOLE = None  # an uninterrupted build of the 3-man tables


def setUpModule():
    global WHOLE
    WHOLE = WorkFolder(prefix="vmz-resume-whole-")
    built = run_tool("ztv-build", "--all", "3", "--out", WHOLE.path, timeout=600)
    if built.returncode != 0:
        raise RuntimeError("ztv-build --all 3: " + built.stderr)


def tearDownModule():
    WHOLE.close()


def built_tables(output):
    """The tables a ztv-build run reports as written."""
    return sorted(line.split(":")[0] for line in output.splitlines()
                  if " positions " in line and not line.startswith(" "))


class Resume(unittest.TestCase):
    def assertSameAsWhole(self, folder):
        for name in THREE_MEN + ["MANIFEST.sha256"]:
            self.assertEqual(folder.read(name, binary=True), WHOLE.read(name, binary=True), name)
        self.assertEqual(sorted(n for n in os.listdir(folder.path) if n.endswith(".tmp")), [])

    def test_the_table_under_way_is_built_again_and_the_rest_kept(self):
        with WorkFolder(prefix="vmz-resume-") as tables:
            for name in THREE_MEN + ["MANIFEST.sha256"]:
                shutil.copy(WHOLE.file(name), tables.file(name))
            # KRK died while its file was being written; KPK after its file
            # was written but before its manifest line.
            os.remove(tables.file("KRK.ztv"))
            tables.write("KRK.ztv.tmp", b"ZVTW half a table")
            lines = tables.read("MANIFEST.sha256").splitlines(keepends=True)
            tables.write("MANIFEST.sha256", "".join(l for l in lines if "KPK.ztv" not in l))
            kept = {n: os.stat(tables.file(n)).st_mtime_ns for n in ("KQK.ztv", "KBK.ztv", "KNK.ztv")}

            again = run_tool("ztv-build", "--all", "3", "--missing", "--out", tables.path, timeout=600)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertEqual(built_tables(again.stdout), ["KPK", "KRK"])
            self.assertIn("KPK.ztv: not listed in MANIFEST.sha256; building it again", again.stdout)
            for name, mtime in kept.items():
                self.assertEqual(os.stat(tables.file(name)).st_mtime_ns, mtime, name)
            self.assertSameAsWhole(tables)

    @unittest.skipIf(WINDOWS, "a Wine program killed from here ends with its wineserver, not at once")
    def test_a_killed_build_goes_on_where_it_stopped(self):
        with WorkFolder(prefix="vmz-resume-killed-") as tables:
            run = subprocess.Popen(command([VMZTOOL, "ztv-build", "--all", "3", "--threads", "1",
                                            "--out", tables.path]),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            finished = 0
            deadline = time.time() + 120
            while run.poll() is None and time.time() < deadline:
                finished = len((tables.read("MANIFEST.sha256") or "").splitlines())
                if finished >= 2:
                    run.send_signal(signal.SIGKILL)
                    break
                time.sleep(0.005)
            run.wait(timeout=60)
            finished = len((tables.read("MANIFEST.sha256") or "").splitlines())
            again = run_tool("ztv-build", "--all", "3", "--missing", "--out", tables.path, timeout=600)
            self.assertEqual(again.returncode, 0, again.stderr)
            # Only what the killed run had not recorded is built again.
            self.assertEqual(len(built_tables(again.stdout)), len(THREE_MEN) - finished)
            self.assertSameAsWhole(tables)


if __name__ == "__main__":
    unittest.main()

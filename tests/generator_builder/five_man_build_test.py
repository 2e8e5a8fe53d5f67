#!/usr/bin/env python3
"""A five-man build as a user runs it, on the smallest five-man material
(KNNNK, seconds): stopped dead in its solve, it leaves the tables it had
finished intact in the manifest and no trace of the one it was building;
ztv-build --missing then builds that one alone (saying so, with a time,
before it starts) and keeps the others' files as they were; the engine
then reports tables of up to five men."""
import os
import re
import signal
import subprocess
import unittest

from engine_process import (VMZTOOL, WINDOWS, WorkFolder, command, engine_table_log,
                            native_separators, run_tool)

MATERIAL = "KNNNK"


def manifest_names(folder):
    text = folder.read("MANIFEST.sha256") or ""
    return sorted(line.split()[-1] for line in text.splitlines() if line.strip())


class FiveManBuild(unittest.TestCase):
    @unittest.skipIf(WINDOWS, "a Wine program killed from here ends with its wineserver, not at once")
    def test_an_interrupted_build_goes_on_with_the_table_it_was_building(self):
        with WorkFolder(prefix="vmz-five-build-") as tables:
            build = subprocess.Popen(
                command([VMZTOOL, "ztv-build", MATERIAL, "--threads", "2", "--out", tables.path]),
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            seen = []
            try:
                for line in build.stdout:
                    seen.append(line)
                    if line.startswith(f"  {MATERIAL}: solve pass 1"):
                        break
            finally:
                build.send_signal(signal.SIGKILL)
                build.communicate(timeout=60)
            self.assertTrue(any(l.startswith(f"  {MATERIAL}: solve pass 1") for l in seen),
                            "".join(seen[-5:]))
            # The tables KNNNK's captures lead to were built before it.
            smaller = manifest_names(tables)
            self.assertIn("KNNK.ztv", smaller)
            self.assertNotIn(MATERIAL + ".ztv", smaller)
            self.assertFalse(os.path.exists(tables.file(MATERIAL + ".ztv")))
            self.assertEqual(sorted(n for n in os.listdir(tables.path) if n != "MANIFEST.sha256"),
                             smaller, "the stopped build left other files behind")
            before = {n: os.stat(tables.file(n)).st_mtime_ns for n in smaller}

            again = run_tool("ztv-build", MATERIAL, "--missing", "--threads", "2", "--out",
                             tables.path, timeout=600)
            self.assertEqual(again.returncode, 0, again.stderr)
            first = again.stdout.splitlines()[0] if again.stdout else ""
            self.assertRegex(first, rf"^building 1 table into .* with 2 threads, about \d+ (s|min)")
            self.assertRegex(again.stdout, re.compile(rf"^{MATERIAL}: 30959067 positions", re.M))
            self.assertEqual({n: os.stat(tables.file(n)).st_mtime_ns for n in smaller}, before)
            self.assertEqual(manifest_names(tables), sorted(smaller + [MATERIAL + ".ztv"]))
            check = run_tool("ztv-check", tables.path)
            self.assertEqual(check.returncode, 0, check.stdout)

            # Nothing is left to build.
            done = run_tool("ztv-build", MATERIAL, "--missing", "--out", tables.path, timeout=600)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertNotIn("building", done.stdout)

            status, log = engine_table_log(tables.path)
            self.assertEqual(status, 0)
            self.assertIn(f"Endgame tables: up to 5 men ({native_separators(tables.path)}", log,
                          log[:300])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The test support's answer to a program that Wine failed to start (status
1 and nothing written): it is started again, with the input it was sent,
and says so; a program that runs and then fails is never started again,
so no real failure is hidden."""
import os
import stat
import unittest

import engine_process
from engine_process import ENGINE, UNDER_WINE, VMZTOOL, EngineProcess, WorkFolder, run_program

# A launcher that fails the first start made through it, as Wine does now
# and then, and runs the program through the real launcher after that.
FLAKY_LAUNCHER = """#!/bin/sh
if [ ! -e "{marker}" ]; then
  : > "{marker}"
  exit 1
fi
exec {launcher} "$@"
"""


@unittest.skipUnless(UNDER_WINE, "only Wine fails to start programs so")
class FailedStart(unittest.TestCase):
    def setUp(self):
        self.work = WorkFolder(prefix="vmz-winestart-")
        self.addCleanup(self.work.close)
        self.marker = self.work.file("failed-once")
        # The name starts with "wine", as the support recognises a Wine launcher.
        launcher = self.work.file("wine-flaky")
        self.work.write("wine-flaky", FLAKY_LAUNCHER.format(
            marker=self.marker, launcher=" ".join(engine_process.LAUNCHER)))
        os.chmod(launcher, os.stat(launcher).st_mode | stat.S_IXUSR)
        real = engine_process.LAUNCHER
        engine_process.LAUNCHER = [launcher]
        self.addCleanup(setattr, engine_process, "LAUNCHER", real)

    def test_a_one_shot_run_is_started_again(self):
        out = run_program([VMZTOOL], text=True)
        self.assertTrue(os.path.exists(self.marker))
        self.assertEqual(out.returncode, 2)  # vmztool's usage
        self.assertIn("usage: vmztool", out.stderr)

    def test_an_engine_session_is_started_again_with_its_input(self):
        self.work.empty_book()
        e = EngineProcess(self.work.path, program=ENGINE)
        self.addCleanup(e.close)
        e.send("xboard", "protover 2")
        e.expect("feature done=1")
        self.assertEqual(e.restarts, 1)
        e.send("quit")
        self.assertEqual(e.finish(), 0)

    def test_what_the_program_does_once_it_runs_stands(self):
        # The start made again runs vmztool, whose complaint and status 2
        # are what the test sees.
        out = run_program([VMZTOOL, "no-such-command"], text=True)
        self.assertTrue(os.path.exists(self.marker))
        self.assertEqual(out.returncode, 2)
        self.assertIn("unknown command", out.stderr)

    def test_a_start_that_keeps_failing_is_reported(self):
        never = self.work.file("wine-never")
        self.work.write("wine-never", "#!/bin/sh\nexit 1\n")
        os.chmod(never, os.stat(never).st_mode | stat.S_IXUSR)
        engine_process.LAUNCHER = [never]
        self.assertEqual(run_program([VMZTOOL]).returncode, 1)
        e = EngineProcess(self.work.path, program=ENGINE)
        self.addCleanup(e.close)
        with self.assertRaisesRegex(AssertionError, r"program ended \(status 1\)"):
            e.send("xboard")
            e.expect("feature done=1")
        self.assertEqual(e.restarts, engine_process.WINE_START_RETRIES)

if __name__ == "__main__":
    unittest.main()

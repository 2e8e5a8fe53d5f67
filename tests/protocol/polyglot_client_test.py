#!/usr/bin/env python3
"""A real UCI client: Debian's polyglot runs the engine in UCI mode and
speaks xboard on its other side, which these tests drive over pipes the way
xboard would. Every move polyglot passes on must be legal (polyglot checks
them on its own board, and the engine's xboard side replays them), and every
"go" polyglot sends must get exactly one "bestmove", pondering included.
"""
import os
import re
import shutil
import unittest

from engine_process import EngineProcess, WorkFolder, engine_command_line

POLYGLOT = shutil.which("polyglot", path=os.environ.get("PATH", "") + ":/usr/games")
MOVE = re.compile(r"^move ([a-h][1-8][a-h][1-8][qrbn]?)$")
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"


@unittest.skipUnless(POLYGLOT, "polyglot is not installed (tools/install-deps)")
class PolyglotClient(unittest.TestCase):
    def start(self):
        work = WorkFolder(prefix="vmzpg.")
        self.addCleanup(work.close)
        work.empty_book()
        work.write("VMZ.cfg", "USE_LOGFILE 2\n")
        self.log_path = work.file("polyglot.log")
        # polyglot keeps its settings below HOME: a fresh one per case.
        client = EngineProcess(work.path, ["-noini", "-ec", engine_command_line(["--uci"]), "-ed", work.path,
                                           "-log", "true", "-lf", self.log_path],
                               program=POLYGLOT, env={"HOME": work.path})
        self.addCleanup(client.close)
        client.send("xboard", "protover 2")
        client.expect("feature done=1")
        return client

    def finish(self, client):
        client.send("quit")
        self.assertEqual(client.finish(), 0)
        with open(self.log_path, encoding="latin-1") as f:
            log = f.read()
        gos = re.findall(r"Adapter->Engine: go ", log)
        bestmoves = re.findall(r"Engine->Adapter: bestmove ", log)
        self.assertEqual(len(gos), len(bestmoves))
        self.assertFalse([l for l in client.lines if re.match(r"(Illegal|Error|tellusererror)", l)],
                         client.lines)
        return log

    def replay_in_xboard_mode(self, moves):
        """The engine's own xboard side takes every move as legal."""
        with WorkFolder(prefix="vmzpg-check.") as folder:
            folder.empty_book()
            engine = EngineProcess(folder.path)
            try:
                engine.send("xboard")
                engine.expect("feature done=1")
                engine.send("new", "force", *["usermove " + m for m in moves])
                engine.send("sync-marker")
                engine.expect("Illegal command(sync-marker)")
                self.assertFalse([l for l in engine.lines if l.startswith("Illegal move")])
                engine.send("quit")
                self.assertEqual(engine.finish(), 0)
            finally:
                engine.close()

    def test_self_play_through_polyglot(self):
        client = self.start()
        client.send("new", "sd 3", "post")
        moves = []
        for _ in range(24):
            client.send("go")
            moves.append(client.expect(MOVE, timeout=60).group(1))
        log = self.finish(client)
        self.assertEqual(log.count("Adapter->Engine: ucinewgame"), 1)
        self.replay_in_xboard_mode(moves)

    def test_pondering_hit_and_miss(self):
        client = self.start()
        client.send("new", "hard", "sd 4", "go")
        first = client.expect(MOVE).group(1)
        client.send("ping 1")
        client.expect("pong 1")
        with open(self.log_path, encoding="latin-1") as f:
            expected = re.findall(r"Engine->Adapter: bestmove \S+ ponder (\S+)", f.read())[-1]
        # The predicted reply: the running ponder search becomes the real one.
        client.send("usermove " + expected)
        second = client.expect(MOVE).group(1)
        # Another reply than the predicted one: the ponder search is stopped.
        client.send("ping 2")
        client.expect("pong 2")
        with open(self.log_path, encoding="latin-1") as f:
            predicted = re.findall(r"Engine->Adapter: bestmove \S+ ponder (\S+)", f.read())[-1]
        other = next(m for m in ("a7a6", "h7h6", "a7a5", "h7h5") if m != predicted)
        client.send("usermove " + other)
        third = client.expect(MOVE).group(1)
        log = self.finish(client)
        self.assertIn("Adapter->Engine: ponderhit", log)
        self.assertIn("Adapter->Engine: stop", log)
        self.replay_in_xboard_mode([first, expected, second, other, third])

    def test_mate_ends_the_game(self):
        client = self.start()
        client.send("new", "force", "setboard " + MATE_IN_ONE, "sd 3", "go")
        self.assertEqual(client.expect(MOVE).group(1), "a1a8")
        client.expect("1-0 {White mates}")
        self.finish(client)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Whole-program clock tests: the engine plays real games over pipes under
short controls while this test keeps its clock as an interface does (the
time the engine took for each move, the increment added after each move,
the base added at each control) and tells it its time before every move.
The opponent is a second engine process at a fixed short time per move.
The engine must never overstep, must use its increment, and a repeating
control must not leave most of a period unused nor spend much of it on
one move.

The games run on the node clock ("nps"): the engine counts its time in
nodes searched, and so does the test, from the node count the engine logs
for each search, as xboard counts an engine's time from its node counts.
A loaded machine then changes no move and no figure, so the bars below
are those of an idle machine.
"""
import re
import time
import unittest

from engine_process import EngineProcess, WorkFolder

MOVE_LINE = re.compile(r"^move ([a-h][1-8][a-h][1-8])=?([QRBNqrbn]?)$")
# A thinking line: ply, score, time, nodes, line. Mates are posted as
# 100000 + N or -100000 - N.
THINKING_LINE = re.compile(r"^\s*\d+\s+(-?\d+)\s+\d+\s+\d+\s")
MATE_POSTED = 100000
START = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"


# The node rate of the engine's clock in the games: a 3-second control is
# 600,000 nodes, a fraction of a second of a machine's time.
NODE_RATE = 200000
SEARCH_LOGGED = re.compile(r"target depth:\d+, duration:[\d.]+, nodes:(\d+)")
MOVE_LOGGED = "My move is: "


class Player(EngineProcess):
    def __init__(self):
        self.work = WorkFolder(prefix="vmzclock.")
        self.work.empty_book()
        # The log gives the node count of every search.
        self.work.write("VMZ.cfg", "USE_LOGFILE 2\n")
        super().__init__(self.work.path)
        self.send("xboard", "protover 2")
        self.expect("feature done=1")
        self.send("new", "force", "setboard " + START)

    def reply(self, timeout):
        """The engine's next move, or None when the game ended; sets
        saw_mate when the search behind it posted a mate score."""
        deadline = time.time() + timeout
        self.saw_mate = False
        while time.time() < deadline:
            line = self.next_line(timeout=max(0.01, deadline - time.time()))
            t = THINKING_LINE.match(line)
            if t and abs(int(t.group(1))) >= MATE_POSTED:
                self.saw_mate = True
            m = MOVE_LINE.match(line.replace("My move is: ", "move "))
            if m:
                return m.group(1) + m.group(2).lower()
            if re.match(r"^(1-0|0-1|1/2-1/2|resign)", line):
                return None
        raise AssertionError("no move within %.1f s" % timeout)

    def nodes_of_move(self, number, timeout=30):
        """The nodes the engine searched for its move `number` (0 when it
        played without a search): the log's search line between that move's
        "My move is" line and the one before it. The log is written just
        after the move is sent, so it is read until that line is there."""
        deadline = time.time() + timeout
        while True:
            log = self.work.read("VMZ.log") or ""
            moves = log.split(MOVE_LOGGED)
            if len(moves) > number:
                searches = SEARCH_LOGGED.findall(moves[number - 1])
                return int(searches[-1]) if searches else 0
            if time.time() > deadline:
                raise AssertionError("the log never showed move %d" % number)
            time.sleep(0.01)

    def close(self):
        super().close()
        self.work.close()


class Clock(unittest.TestCase):
    def play(self, level, base, increment, moves_per_control, moves):
        """Plays up to `moves` moves of the engine as White; returns the
        lowest its clock went, the seconds spent in its first period and in
        all, the longest move, the number of moves played and the number
        of them whose search found no mate (a found mate is played at once,
        so those moves leave the clock as it was)."""
        engine, opponent = Player(), Player()
        self.addCleanup(engine.close)
        self.addCleanup(opponent.close)
        engine.send("level " + level, "post", "nps %d" % NODE_RATE)
        # The opponent plays by node count, so a loaded machine does not
        # weaken it and shorten the game the engine's time is measured over.
        opponent.send("nps 1000000", "st 0.05")
        clock, lowest, first_period, total, longest = base, base, 0.0, 0.0, 0.0
        unforced = 0
        for number in range(1, moves + 1):
            engine.send("time %d" % int(clock * 100), "otim 10000")
            engine.send("go" if number == 1 else "usermove " + last)
            move = engine.reply(timeout=60)
            if move is None:
                break
            used = engine.nodes_of_move(number) / NODE_RATE
            unforced += not engine.saw_mate
            clock -= used
            total += used
            longest = max(longest, used)
            lowest = min(lowest, clock)
            if moves_per_control and number <= moves_per_control:
                first_period += used
            clock += increment
            if moves_per_control and number % moves_per_control == 0:
                clock += base
            opponent.send("usermove " + move, "go")
            last = opponent.reply(timeout=30)
            opponent.send("force")
            if last is None:
                break
        return lowest, first_period, total, longest, number, unforced

    def test_fractional_increment_is_used_and_never_oversteps(self):
        lowest, _, total, _, played, unforced = self.play("0 0:03 0.2", 3.0, 0.2, 0, 30)
        self.assertGreater(lowest, 0.0, "lost on time after %d moves" % played)
        # An engine that ignores the increment never spends more than its
        # base time; one that counts it spends a good part of the
        # increments as well (0.7 of them today), except on the moves of a
        # mate it has found.
        if played >= 30:
            self.assertGreater(total, 3.0 + 0.5 * 0.2 * unforced,
                               "%d of %d moves without a found mate" % (unforced, played))

    def test_repeating_control_spreads_its_period(self):
        lowest, first_period, _, longest, played, _ = self.play("20 0:04 0", 4.0, 0.0, 20, 22)
        self.assertGreater(lowest, 0.0, "lost on time after %d moves" % played)
        if played > 20:
            self.assertGreater(first_period, 0.6 * 4.0)
        # A move may run to five times its share (a twentieth of the period)
        # while the root is in trouble, never to a large part of the period
        # (the exact shares are pinned by the allocation's unit test).
        self.assertLess(longest, 5 * 4.0 / 20)


class NodeClock(unittest.TestCase):
    """With "nps" the clock counts nodes: a search of "st 1" at 30000 nodes
    a second stops just past 30000 nodes, the same on every run."""

    def search_nodes(self, rate="30000", move_time="1"):
        work = WorkFolder(prefix="vmznps.")
        self.addCleanup(work.close)
        work.empty_book()
        work.write("VMZ.cfg", "USE_LOGFILE 2\n")
        engine = EngineProcess(work.path)
        self.addCleanup(engine.close)
        engine.send("xboard", "protover 2")
        engine.expect("feature done=1")
        engine.send("new", "nps " + rate, "st " + move_time, "setboard " + START, "go")
        engine.expect(re.compile(r"^My move is: "))
        engine.send("quit")
        self.assertEqual(engine.finish(), 0)
        return [int(n) for n in re.findall(r"target depth:\d+, duration:[\d.]+, nodes:(\d+)",
                                           work.read("VMZ.log"))]

    def test_node_clock_is_repeatable(self):
        first, second = self.search_nodes(), self.search_nodes()
        self.assertEqual(len(first), 1)
        self.assertGreater(first[0], 30000)
        self.assertLess(first[0], 30000 + 600)
        self.assertEqual(first, second)

    def test_fractional_move_time(self):
        # "st 0.3" at 100000 nodes a second is 30000 nodes: the fraction
        # counts, where a reader of whole seconds would take 0 (no limit).
        nodes = self.search_nodes(rate="100000", move_time="0.3")
        self.assertEqual(len(nodes), 1)
        self.assertGreater(nodes[0], 30000)
        self.assertLess(nodes[0], 30000 + 600)

    def test_bad_node_rate(self):
        engine = Player()
        self.addCleanup(engine.close)
        engine.send("nps x", "nps -5")
        engine.expect("Error (bad node rate): nps x")
        engine.expect("Error (bad node rate): nps -5")


if __name__ == "__main__":
    unittest.main()

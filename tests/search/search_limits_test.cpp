// Time allocation from the clock and the limit words of the test-suite mode.
#include <algorithm>
#include <cstdint>

#include "core/settings.h"
#include "search_fixture.h"

namespace {

class SearchLimitsTest : public SearchTest {};

// A clock as the interface sets it: remaining time, whether "time" came,
// moves per session and increment.
TimeControl clock_of(double myTime, bool timeReceived, int movesPerSession, double increment) {
    TimeControl c{};
    c.myTime = myTime;
    c.timeReceived = timeReceived ? 1 : 0;
    c.movesPerSession = movesPerSession;
    c.increment = increment;
    return c;
}

// Plays whole time controls against the allocation: every move spends its
// soft time, or its hard time (the worst case, a root failing low on every
// move), and the clock is refilled as the interface refills it.
struct Spent {
    double minClock;     // the lowest the clock went, seconds
    double firstPeriod;  // seconds spent in the first period of a repeating control
    double longestMove;  // seconds
    double averageMove;  // seconds
};

// overheadPerMove is what the interface and the pipe add to every move.
Spent play_control(int moves, double base, double increment, int movesPerControl,
                   bool hardEveryMove, bool ponder = false, double overheadPerMove = 0.0) {
    TimeControl clock{};
    clock.timeReceived = 1;
    clock.myTime = base;
    clock.increment = increment;
    clock.movesPerSession = 2 * movesPerControl;
    Spent spent{base, 0.0, 0.0, 0.0};
    double total = 0.0;
    for (int move = 0; move < moves; ++move) {
        allocate_time(clock, SearchMode::Play, ponder, 2 * move);
        const double used = hardEveryMove ? searchLimits.hardTime : searchLimits.softTime;
        EXPECT_LE(searchLimits.softTime, searchLimits.hardTime);
        clock.myTime -= used + overheadPerMove;
        spent.minClock = std::min(spent.minClock, clock.myTime);
        spent.longestMove = std::max(spent.longestMove, used);
        total += used;
        if (movesPerControl > 0 && move < movesPerControl)
            spent.firstPeriod += used;
        clock.myTime += increment;
        if (movesPerControl > 0 && (move + 1) % movesPerControl == 0)
            clock.myTime += base;
    }
    spent.averageMove = total / moves;
    return spent;
}

// Repeating controls: the time of a period is spread over its moves and
// nearly all of it is used; no move takes a large part of it.
TEST_F(SearchLimitsTest, RepeatingControlsSpreadThePeriod) {
    struct ControlCase {
        const char *name;
        int movesPerControl;
        double base;
    };
    const ControlCase cases[] = {
        {"40 moves in 5 minutes", 40, 300.0},
        {"40 moves in 2 minutes", 40, 120.0},
        {"20 moves in 1 minute", 20, 60.0},
        {"1 move in 10 seconds", 1, 10.0},
    };
    for (const auto &c : cases) {
        const Spent s = play_control(3 * c.movesPerControl, c.base, 0.0, c.movesPerControl, false);
        EXPECT_GT(s.minClock, 0.0) << c.name;
        // The last move of a period still leaves time for a slow reply.
        EXPECT_GE(s.minClock, 0.45) << c.name;
        EXPECT_GE(s.firstPeriod, 0.9 * c.base) << c.name;
        if (c.movesPerControl > 1) {
            EXPECT_LE(s.longestMove, 3.0 * c.base / c.movesPerControl) << c.name;
        }
    }
}

// Even when every search runs to its hard limit the clock never runs out,
// with or without an increment, fractions of a second included.
TEST_F(SearchLimitsTest, TheHardLimitNeverLosesOnTime) {
    struct ControlCase {
        const char *name;
        int moves;
        double base;
        double increment;
        int movesPerControl;
    };
    const ControlCase cases[] = {
        {"1 minute + 1 s", 150, 60.0, 1.0, 0},
        {"30 s + 0.3 s", 150, 30.0, 0.3, 0},
        {"5 minutes, no increment", 150, 300.0, 0.0, 0},
        {"40 moves in 5 minutes", 120, 300.0, 0.0, 40},
        {"40 moves in 10 s", 120, 10.0, 0.0, 40},
        {"20 s + 10 s", 100, 20.0, 10.0, 0},
    };
    for (const auto &c : cases) {
        for (bool ponder : {false, true}) {
            const Spent s =
                play_control(c.moves, c.base, c.increment, c.movesPerControl, true, ponder);
            EXPECT_GT(s.minClock, 0.0) << c.name << (ponder ? " pondering" : "");
        }
    }
}

// A long game on a small increment: the interface's share of every move
// (a few hundredths of a second under xboard) must not drain the clock, or
// the game is lost on time once a single reply comes late.
TEST_F(SearchLimitsTest, TheInterfacesShareOfEveryMoveDoesNotDrainTheClock) {
    struct ControlCase {
        const char *name;
        double base;
        double increment;
        double overhead;
    };
    const ControlCase cases[] = {
        {"10 s + 0.1 s", 10.0, 0.1, 0.03},
        {"30 s + 0.3 s", 30.0, 0.3, 0.04},
        {"1 minute + 1 s", 60.0, 1.0, 0.04},
    };
    for (const auto &c : cases) {
        const Spent s = play_control(200, c.base, c.increment, 0, false, false, c.overhead);
        EXPECT_GE(s.minClock, 0.5) << c.name;
    }
}

// With an increment the engine spends about its increment per move once
// the base time is gone, and a good part of the base time before that.
TEST_F(SearchLimitsTest, IncrementsAreSpent) {
    const Spent late = play_control(200, 60.0, 1.0, 0, false);
    EXPECT_GT(late.averageMove, 1.0 + 0.5 * 60.0 / 200.0);
    const Spent fraction = play_control(200, 30.0, 0.3, 0, false);
    EXPECT_GT(fraction.averageMove, 0.3);
    // The old rule's cap at a tenth of the clock left a 10 s increment
    // with 20 s on the clock at 2 s a move.
    TimeControl clock{};
    clock.timeReceived = 1;
    clock.myTime = 20.0;
    clock.increment = 10.0;
    allocate_time(clock, SearchMode::Play, false, 10);
    EXPECT_GT(searchLimits.softTime, 5.0);
    EXPECT_LT(searchLimits.hardTime, 10.0);
}

TEST_F(SearchLimitsTest, TheLimitsOfOneSearch) {
    searchLimits = {123, 0, 0, 4, 0.0};
    TimeControl clock = clock_of(0.05, true, 0, 0);
    allocate_time(clock, SearchMode::Play, false, 10);
    EXPECT_EQ(searchLimits.maxNodes, 0u);     // the node limit goes,
    EXPECT_EQ(searchLimits.maxIteration, 4);  // the iteration limit stays
    EXPECT_GT(searchLimits.softTime, 0.0);    // and a clock near zero still allows a search
    EXPECT_LT(searchLimits.hardTime, 0.05);
}

// A fixed time per move keeps the move overhead back, so that the move is
// there within the time given ("go movetime 1000" took 1,008 to 1,025 ms
// of wall time when the whole second went to the search).
TEST_F(SearchLimitsTest, AFixedMoveTimeKeepsTheOverheadBack) {
    struct Case {
        double given;
        int overheadMs;
        double limit;
    };
    const Case cases[] = {
        {1.0, 50, 0.95},  {1.0, 0, 1.0},      {0.3, 100, 0.2},
        {0.05, 50, 0.01}, {0.005, 50, 0.005}, {10.0, 5000, 5.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(move_time_limit(c.given, c.overheadMs), c.limit)
            << c.given << " s, overhead " << c.overheadMs << " ms";
}

// The clock's allocation holds the move overhead back from the clock and
// from every increment: a larger overhead gives a shorter search.
TEST_F(SearchLimitsTest, TheMoveOverheadIsTakenFromTheClock) {
    const TimeControl clock = clock_of(10.0, true, 0, 1.0);
    settings.moveOverheadMs = 0;
    allocate_time(clock, SearchMode::Play, false, 10);
    const double without = searchLimits.softTime;
    settings.moveOverheadMs = 500;
    allocate_time(clock, SearchMode::Play, false, 10);
    const double with = searchLimits.softTime;
    settings.moveOverheadMs = kDefaultMoveOverheadMs;
    // 0.5 s less of the clock spread over 30 moves, and 0.5 s less of the
    // increment.
    EXPECT_NEAR(without - with, 0.5 / 30 + 0.5, 1e-9);
}

TEST_F(SearchLimitsTest, AnalysisAndAMissingClock) {
    allocate_time(clock_of(300, true, 0, 0), SearchMode::Analyze, false, 10);
    EXPECT_EQ(searchLimits.softTime, 0.0);
    EXPECT_EQ(searchLimits.hardTime, 0.0);
    allocate_time(clock_of(300, false, 0, 0), SearchMode::Play, false, 10);
    EXPECT_EQ(searchLimits.softTime, 3.0);
    EXPECT_EQ(searchLimits.hardTime, 12.0);
}

TEST_F(SearchLimitsTest, LimitWords) {
    struct WordCase {
        const char *word;
        std::uint64_t nodes;
        double hard;
        int depth;
    };
    const WordCase cases[] = {
        {nullptr, kStartupNodeLimit, 0.0, 0},
        {"t5", kStartupNodeLimit, 5.0, 0},
        {"n200", 200000, 0.0, 0},
        {"d7", kStartupNodeLimit, 0.0, 7},
        {"n0", 0, 1.0, 0},                    // no limit left: the default word applies
        {"n5000000", 5000000000ull, 0.0, 0},  // beyond 32 bits
        {"n99999999999999999999999", UINT64_MAX, 0.0, 0},
        {"nabc", kStartupNodeLimit, 0.0, 0},  // malformed words change nothing
        {"t", kStartupNodeLimit, 0.0, 0},
        {"t-3", kStartupNodeLimit, 0.0, 0},
        {"tnan", kStartupNodeLimit, 0.0, 0},
        {"d7x", kStartupNodeLimit, 0.0, 0},
        {"x9", kStartupNodeLimit, 0.0, 0},
        {"", kStartupNodeLimit, 0.0, 0},
    };
    for (const auto &c : cases) {
        searchLimits = {kStartupNodeLimit, 0.0, 0.0, 0, 0.0};
        parse_search_limit(c.word, "t1.0");
        const char *name = c.word ? c.word : "(none)";
        EXPECT_EQ(searchLimits.maxNodes, c.nodes) << name;
        EXPECT_EQ(searchLimits.hardTime, c.hard) << name;
        EXPECT_EQ(searchLimits.maxIteration, c.depth) << name;
    }
}

}  // namespace

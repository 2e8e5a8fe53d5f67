// Time allocation from the clock and the limit words of the test-suite mode.
#include <cstdint>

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

TEST_F(SearchLimitsTest, TimeFromTheClock) {
    struct ClockCase {
        const char *name;
        TimeControl clock;
        bool ponderEnabled;
        int gameLength;
        double soft;
        double hard;
    };
    const ClockCase cases[] = {
        {"300 s, no increment", clock_of(300, true, 0, 0), false, 10, 300.0 / 35, 6 * 300.0 / 35},
        {"20 s + 10 s, capped at a tenth", clock_of(20, true, 0, 10), false, 10, 2.0, 10.0},
        {"pondering adds a tenth before the cap", clock_of(300, true, 0, 0), true, 10,
         300.0 / 35 * 1.1, 6 * 300.0 / 35 * 1.1},
        {"40 moves, 2 plies left", clock_of(100, true, 80, 0), false, 78, 100 / 2.1, 50.0},
        {"0.05 s left", clock_of(0.05, true, 0, 0), false, 10, 0.01, 0.025},
    };
    for (const auto &c : cases) {
        searchLimits = {123, 0, 0, 4};
        allocate_time(c.clock, SearchMode::Play, c.ponderEnabled, c.gameLength);
        EXPECT_EQ(searchLimits.maxNodes, 0u) << c.name;
        EXPECT_EQ(searchLimits.maxIteration, 4) << c.name;
        EXPECT_NEAR(searchLimits.softTime, c.soft, 1e-9) << c.name;
        EXPECT_NEAR(searchLimits.hardTime, c.hard, 1e-9) << c.name;
    }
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
        searchLimits = {kStartupNodeLimit, 0.0, 0.0, 0};
        parse_search_limit(c.word, "t1.0");
        const char *name = c.word ? c.word : "(none)";
        EXPECT_EQ(searchLimits.maxNodes, c.nodes) << name;
        EXPECT_EQ(searchLimits.hardTime, c.hard) << name;
        EXPECT_EQ(searchLimits.maxIteration, c.depth) << name;
    }
}

}  // namespace

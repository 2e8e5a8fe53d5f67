// Time allocation from the clock and the limit words of the test-suite mode.
#include <cstdint>

#include "search_fixture.h"

namespace {

class SearchLimitsTest : public SearchTest {};

TEST_F(SearchLimitsTest, TimeFromTheClock) {
    struct ClockCase {
        const char *name;
        ClockState clock;
        double soft;
        double hard;
    };
    const ClockCase cases[] = {
        {"300 s, no increment", {300, true, 0, 0, false, false, 10}, 300.0 / 35, 6 * 300.0 / 35},
        {"20 s + 10 s, capped at a tenth", {20, true, 0, 10, false, false, 10}, 2.0, 10.0},
        {"pondering adds a tenth before the cap",
         {300, true, 0, 0, true, false, 10},
         300.0 / 35 * 1.1,
         6 * 300.0 / 35 * 1.1},
        {"40 moves, 2 plies left", {100, true, 80, 0, false, false, 78}, 100 / 2.1, 50.0},
        {"0.05 s left", {0.05, true, 0, 0, false, false, 10}, 0.01, 0.025},
    };
    for (const auto &c : cases) {
        searchLimits = {123, 0, 0, 4};
        allocate_time(c.clock);
        EXPECT_EQ(searchLimits.maxNodes, 0u) << c.name;
        EXPECT_EQ(searchLimits.maxIteration, 4) << c.name;
        EXPECT_NEAR(searchLimits.softTime, c.soft, 1e-9) << c.name;
        EXPECT_NEAR(searchLimits.hardTime, c.hard, 1e-9) << c.name;
    }
}

TEST_F(SearchLimitsTest, AnalysisAndAMissingClock) {
    allocate_time({300, true, 0, 0, false, true, 10});
    EXPECT_EQ(searchLimits.softTime, 0.0);
    EXPECT_EQ(searchLimits.hardTime, 0.0);
    allocate_time({300, false, 0, 0, false, false, 10});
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

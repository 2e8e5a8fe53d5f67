// The "level" reader: moves per control, base time in minutes or
// minutes:seconds, increment in seconds, fractions wherever an interface
// may send them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "protocol/commands.h"

namespace {

struct LevelCase {
    const char *text;
    bool ok;
    int movesPerSession;  // plies
    double baseTime;      // seconds
    double increment;     // seconds
};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class LevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelTest, ReadsTheThreeFields) {
    const LevelCase &c = GetParam();
    TimeControl control{};
    EXPECT_EQ(parse_level(c.text, control), c.ok);
    if (!c.ok)
        return;
    EXPECT_EQ(control.movesPerSession, c.movesPerSession);
    EXPECT_DOUBLE_EQ(control.baseTime, c.baseTime);
    EXPECT_DOUBLE_EQ(control.increment, c.increment);
}

const LevelCase kLevelCases[] = {
    {"40 5 0", true, 80, 300.0, 0.0},
    {"0 2:30 1", true, 0, 150.0, 1.0},
    {"0 0:30 0.3", true, 0, 30.0, 0.3},  // xboard's -tc 0:30 -inc 0.3
    {"0 1 0.05", true, 0, 60.0, 0.05},
    {"0 0.5 2", true, 0, 30.0, 2.0},  // half a minute written as minutes
    {"40 0:05.5 0", true, 80, 5.5, 0.0},
    {"0 1 .5", true, 0, 60.0, 0.5},
    {"40 x", false, 0, 0.0, 0.0},
    {"0 1 0,3", false, 0, 0.0, 0.0},   // a comma is no decimal point here
    {"0 1 1e2", false, 0, 0.0, 0.0},   // nor an exponent
    {"0 1 0x10", false, 0, 0.0, 0.0},  // nor hexadecimal
    {"0 1 -1", false, 0, 0.0, 0.0},
    {"0 1 2 junk", false, 0, 0.0, 0.0},
    {"", false, 0, 0.0, 0.0},
};

std::string level_case_name(const testing::TestParamInfo<LevelCase> &info) {
    std::string name = "case" + std::to_string(info.index) + "_";
    for (const char *p = info.param.text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Level, LevelTest, testing::ValuesIn(kLevelCases), level_case_name);

}  // namespace

// The queue of input lines between the reader thread and the engine: how
// bytes arriving in arbitrary pieces become lines (line ends, carriage
// returns, over-long lines, a last line without a line feed, the end), how
// a taker's buffer cuts a line, and that the queue stays bounded while a
// reader outruns the taker.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/input_lines.h"

namespace {

using namespace std::chrono_literals;

struct Expected {
    std::string text;
    bool cut;
};

struct SplitCase {
    std::string name;
    std::vector<std::string> pieces;  // as the reads deliver them
    bool ends;                        // input ends after the pieces
    std::vector<Expected> lines;
};

void PrintTo(const SplitCase &c, std::ostream *out) { *out << c.name; }

const std::string kLongest(kLongestInputLine, 'x');

const SplitCase kSplits[] = {
    {"OnePiece", {"go\nquit\n"}, false, {{"go", false}, {"quit", false}}},
    {"LinesSplitAcrossReads",
     {"us", "ermove e2e4\npi", "ng 1", "\n"},
     false,
     {{"usermove e2e4", false}, {"ping 1", false}}},
    {"CarriageReturnsBeforeLineFeeds",
     {"new\r\n", "go\r", "\n"},
     false,
     {{"new", false}, {"go", false}}},
    {"EmptyLines", {"\n\r\n\n"}, false, {{"", false}, {"", false}, {"", false}}},
    {"NulInsideALine", {std::string("a\0b\n", 4)}, false, {{std::string("a\0b", 3), false}}},
    {"LastLineWithoutLineFeed", {"go\nqui", "t"}, true, {{"go", false}, {"quit", false}}},
    {"NoLineUntilItsLineFeed", {"quit"}, false, {}},
    {"LongestLineIsWhole", {kLongest, "\n", "go\n"}, false, {{kLongest, false}, {"go", false}}},
    {"LongerLineIsCutAndItsRestDropped",
     {kLongest + "yyy", "yyy\ngo\n"},
     false,
     {{kLongest, true}, {"go", false}}},
    {"CutWithinOneRead",
     {"ab" + kLongest + "\ngo\n"},
     false,
     {{"ab" + kLongest.substr(2), true}, {"go", false}}},
    {"CutLineAtTheEndLeavesNoTail", {kLongest + "zz"}, true, {{kLongest, true}}},
};

class LineSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, GivesEachLineOnceInOrder) {
    const SplitCase &c = GetParam();
    LineQueue queue;
    for (const std::string &piece : c.pieces)
        queue.add(piece.data(), piece.size());
    if (c.ends)
        queue.end_input();
    std::vector<char> buffer(kLongestInputLine + 1);
    for (const Expected &wanted : c.lines) {
        TakenLine line{};
        ASSERT_EQ(queue.take(buffer.data(), buffer.size(), line, 0ms), LineTake::Line);
        EXPECT_EQ(std::string(buffer.data(), line.length), wanted.text);
        EXPECT_EQ(buffer[line.length], '\0');
        EXPECT_EQ(line.cut, wanted.cut);
    }
    TakenLine line{};
    const LineTake after = c.ends ? LineTake::Ended : LineTake::Nothing;
    EXPECT_EQ(queue.take(buffer.data(), buffer.size(), line, 0ms), after);
    EXPECT_EQ(queue.take(buffer.data(), buffer.size(), line, 0ms), after) << "asked again";
    EXPECT_EQ(queue.queued_bytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pieces, LineSplitting, testing::ValuesIn(kSplits),
                         [](const testing::TestParamInfo<SplitCase> &info) {
                             return info.param.name;
                         });

TEST(LineTaking, ASmallBufferCutsTheLineAndTheNextLineIsWhole) {
    LineQueue queue;
    const std::string text = std::string(2000, 'a') + "\nquit\n";
    queue.add(text.data(), text.size());
    char buffer[1024];
    TakenLine line{};
    ASSERT_EQ(queue.take(buffer, sizeof buffer, line, 0ms), LineTake::Line);
    EXPECT_EQ(line.length, sizeof buffer - 1);
    EXPECT_TRUE(line.cut);
    EXPECT_EQ(std::string(buffer), std::string(sizeof buffer - 1, 'a'));
    ASSERT_EQ(queue.take(buffer, sizeof buffer, line, 0ms), LineTake::Line);
    EXPECT_EQ(std::string(buffer), "quit");
    EXPECT_FALSE(line.cut);
}

TEST(LineTaking, AWaitingTakeGetsALineAddedByTheReader) {
    LineQueue queue;
    std::thread reader([&] {
        std::this_thread::sleep_for(20ms);
        queue.add("go\n", 3);
    });
    char buffer[16];
    TakenLine line{};
    EXPECT_EQ(queue.take(buffer, sizeof buffer, line, 60s), LineTake::Line);
    EXPECT_EQ(std::string(buffer), "go");
    reader.join();
}

TEST(LineTaking, AReaderFasterThanTheTakerIsHeldAtTheLimit) {
    LineQueue queue;
    constexpr int kLines = 20000;
    const std::string text(999, 'p');  // with the line feed, 20 MB in all
    std::thread reader([&] {
        const std::string line = text + "\n";
        for (int i = 0; i < kLines; ++i)
            queue.add(line.data(), line.size());
        queue.end_input();
    });
    std::vector<char> buffer(kLongestInputLine + 1);
    std::size_t mostQueued = 0;
    int taken = 0;
    for (;;) {
        mostQueued = std::max(mostQueued, queue.queued_bytes());
        TakenLine line{};
        const LineTake status = queue.take(buffer.data(), buffer.size(), line, 60s);
        if (status != LineTake::Line)
            break;
        ++taken;
        ASSERT_EQ(std::string(buffer.data(), line.length), text);
    }
    reader.join();
    EXPECT_EQ(taken, kLines);
    EXPECT_LE(mostQueued, kInputQueueLimit + kLongestInputLine);
}

}  // namespace

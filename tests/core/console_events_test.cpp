// The Windows console's "is a typed line on its way?" logic over a made-up
// event queue: which events begin a line, which are taken out of the queue
// on the way, and how a failing console call is answered. The console path
// runs under Wine too (tests/windows/console_input_test.py), but there no
// mouse, window-size or focus events can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "core/console_events.h"

namespace {

using platform::ConsoleEvent;
using platform::InputPoll;

constexpr ConsoleEvent key_down(char c) { return {true, true, c}; }
constexpr ConsoleEvent key_up(char c) { return {true, false, c}; }
constexpr ConsoleEvent other_event() { return {false, false, '\0'}; }  // mouse, window size, focus
constexpr ConsoleEvent shift_down() { return {true, true, '\0'}; }

enum class Failing { None, Pending, Peek, Discard };

struct FakeConsole {
    std::deque<ConsoleEvent> queue;
    Failing failing = Failing::None;
    int discarded = 0;

    bool pending(std::uint32_t &count) {
        count = std::uint32_t(queue.size());
        return failing != Failing::Pending;
    }
    bool peek(ConsoleEvent &event) {
        if (failing == Failing::Peek || queue.empty())
            return false;
        event = queue.front();
        return true;
    }
    bool discard() {
        if (failing == Failing::Discard || queue.empty())
            return false;
        queue.pop_front();
        ++discarded;
        return true;
    }
};
static_assert(platform::ConsoleQueue<FakeConsole>);

struct QueueCase {
    std::string name;
    std::vector<ConsoleEvent> events;
    InputPoll answer;
    int discarded;  // events taken out before the answer
};

void PrintTo(const QueueCase &c, std::ostream *out) { *out << c.name; }

class TypedLineWaiting : public testing::TestWithParam<QueueCase> {};

TEST_P(TypedLineWaiting, AnswersAndTakesOutWhatNoLineBeginsWith) {
    const QueueCase &c = GetParam();
    FakeConsole console;
    console.queue.assign(c.events.begin(), c.events.end());
    EXPECT_EQ(platform::typed_line_waiting(console), c.answer);
    EXPECT_EQ(console.discarded, c.discarded);
    // The character that begins the line stays for the read.
    if (c.answer == InputPoll::Ready) {
        ASSERT_FALSE(console.queue.empty());
        EXPECT_NE(console.queue.front().character, '\0');
    }
}

const QueueCase kQueueCases[] = {
    {"EmptyQueue", {}, InputPoll::Empty, 0},
    {"KeyPressAtTheHead", {key_down('q'), key_up('q')}, InputPoll::Ready, 0},
    {"ReleaseOfTheLastEnterOnly", {key_up('\r')}, InputPoll::Empty, 1},
    {"MouseAndWindowEventsOnly",
     {other_event(), other_event(), other_event()},
     InputPoll::Empty,
     3},
    {"ShiftBeforeACapital", {shift_down(), key_down('Q')}, InputPoll::Ready, 1},
    {"ReleasesAndOtherEventsBeforeAKey",
     {key_up('\r'), other_event(), shift_down(), key_up('x'), key_down('?')},
     InputPoll::Ready,
     4},
    {"EnterAloneBeginsAnEmptyLine", {key_down('\r')}, InputPoll::Ready, 0},
};

INSTANTIATE_TEST_SUITE_P(Queues, TypedLineWaiting, testing::ValuesIn(kQueueCases),
                         [](const auto &info) { return info.param.name; });

TEST(TypedLineWaitingFailures, AFailingCallAnswersFailed) {
    for (Failing failing : {Failing::Pending, Failing::Peek, Failing::Discard}) {
        FakeConsole console;
        console.queue = {other_event(), key_down('a')};
        console.failing = failing;
        EXPECT_EQ(platform::typed_line_waiting(console), InputPoll::Failed) << int(failing);
    }
}

TEST(TypedLineWaitingFailures, EventsLeftAfterAnAnswerAreSeenByTheNextPoll) {
    FakeConsole console;
    console.queue = {other_event()};
    EXPECT_EQ(platform::typed_line_waiting(console), InputPoll::Empty);
    console.queue.push_back(key_up('a'));
    console.queue.push_back(key_down('b'));
    EXPECT_EQ(platform::typed_line_waiting(console), InputPoll::Ready);
    EXPECT_EQ(console.queue.size(), 1u);
}

}  // namespace

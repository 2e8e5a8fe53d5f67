#pragma once
// Whether a typed line is on its way at a Windows console. The console
// queues key presses and releases, mouse, window-size, focus and menu
// events alike; only a key press that gives a character begins a line. The
// logic is kept apart from the console calls so that it can be tested on
// any system with a queue of made-up events.
#include <concepts>
#include <cstdint>

#include "core/platform.h"

namespace platform {

struct ConsoleEvent {
    bool isKey;      // a keyboard event (else mouse, window size, focus, menu)
    bool keyDown;    // pressed, not released
    char character;  // what the key types; 0 for Shift, arrows, function keys
};

// The console calls the logic needs; each returns false when its call fails.
template <typename Console>
concept ConsoleQueue = requires(Console &console, std::uint32_t &count, ConsoleEvent &event) {
    { console.pending(count) } -> std::same_as<bool>;  // events in the queue
    { console.peek(event) } -> std::same_as<bool>;     // the first one, left queued
    { console.discard() } -> std::same_as<bool>;       // removes the first one
};

// Ready when the first event that is a character key press is at the head
// of the queue; the events before it are taken out, since a line read would
// skip them anyway and they would otherwise answer every later poll.
// Empty when the queue holds no such event, Failed when a call fails.
template <ConsoleQueue Console>
InputPoll typed_line_waiting(Console &console) {
    for (;;) {
        std::uint32_t count = 0;
        if (!console.pending(count))
            return InputPoll::Failed;
        if (count == 0)
            return InputPoll::Empty;
        ConsoleEvent event{};
        if (!console.peek(event))
            return InputPoll::Failed;
        if (event.isKey && event.keyDown && event.character != 0)
            return InputPoll::Ready;
        if (!console.discard())
            return InputPoll::Failed;
    }
}

}  // namespace platform

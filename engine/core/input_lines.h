#pragma once
// Standard input as a queue of whole lines. A thread of its own reads
// standard input, blocking, and queues every line as it completes; the
// engine's thread takes lines out, waiting for one or not. "Is a line
// waiting?" is then a question about the queue, answered the same way
// whatever standard input is: a console, a Windows pipe, a Unix pipe under
// Wine, a file. (Asking the system instead does not work everywhere: Wine
// cannot peek into a Unix pipe, and a console queues key presses, not
// lines.)
//
// The reader thread is the only thread besides the engine's. It never
// touches the engine's state, and it never ends: the process ends with the
// thread blocked in its read, or parked after the end of input.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

// The longest line kept whole; a longer one is cut to this length and the
// rest of it is dropped, so its tail is never read as a line of its own.
inline constexpr std::size_t kLongestInputLine = (std::size_t{1} << 17) - 1;

// What the queue may hold before the reader stops reading (the interface
// then waits on its full pipe): the engine's memory stays bounded however
// much arrives while it searches.
inline constexpr std::size_t kInputQueueLimit = std::size_t{1} << 20;

enum class LineTake {
    Line,     // a line was taken
    Nothing,  // no line came in the time given
    Ended,    // every line has been taken and input has ended
};

struct TakenLine {
    std::size_t length;  // characters in the buffer, before its terminating 0
    bool cut;            // the line was longer: this is its beginning
};

// Lines between the reader, which adds bytes as they are read, and the
// engine's thread, which takes whole lines. Safe for one thread on each
// side.
class LineQueue {
public:
    // Bytes as read: each line feed completes a line (the line feed and a
    // carriage return before it are not part of it). Waits while the queue
    // is full.
    void add(const char *bytes, std::size_t count);

    // Input has ended: a last line without a line feed is queued whole, and
    // after the lines the end.
    void end_input();

    // Makes a waiting take return Nothing at once (a termination request
    // arrived and should be looked at).
    void wake();

    // The next line into buffer (capacity bytes, the terminating 0
    // included), cut to fit; waits for one up to `wait` (zero: not at all).
    LineTake take(char *buffer, std::size_t capacity, TakenLine &line,
                  std::chrono::milliseconds wait);

    // Bytes of the lines queued and not yet taken.
    std::size_t queued_bytes() const;

private:
    struct Line {
        std::string text;
        bool cut;
    };

    void queue_line(std::string &text, bool cut);

    mutable std::mutex mutex_;
    std::condition_variable linesAdded_;  // a line, the end or a wake-up
    std::condition_variable linesTaken_;  // room for the reader
    std::deque<Line> lines_;
    std::size_t queuedBytes_ = 0;
    bool ended_ = false;
    unsigned wakeUps_ = 0;
    // The reader's own: the line being read, and whether the rest of an
    // over-long line is being dropped.
    std::string partial_;
    bool dropping_ = false;
};

// The lines of the process's standard input. The first call starts the
// reader thread; a program that never reads its input (a batch mode) never
// has one.
LineQueue &standard_input_lines();

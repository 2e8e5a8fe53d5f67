#include "core/input_lines.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/output.h"
#include "core/platform.h"

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 16;

// The reader thread's record. It is never destroyed: the thread may still
// be blocked in a read, using it, while the process ends.
struct StandardInputReader {
    LineQueue queue;
    std::array<char, kReadSize> bytes;
};

// After the end of input the reader has nothing more to do, but it does
// not end: under Wine a thread that ends while the process is ending can
// get the whole process killed (by signal 9, instead of its ending with the
// engine's status; about once in a thousand runs on a busy machine), so the
// only thread that ever ends is the engine's, with the process.
[[noreturn]] void park() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}

void read_standard_input_lines(StandardInputReader *reader) {
    for (;;) {
        std::size_t got = 0;
        switch (platform::read_standard_input(reader->bytes.data(), reader->bytes.size(), got)) {
        case platform::InputRead::Data: reader->queue.add(reader->bytes.data(), got); break;
        // Standard input handed over in non-blocking mode: wait for data.
        case platform::InputRead::NotReady: platform::wait_for_standard_input(); break;
        // A termination request: the engine's thread looks at it now.
        case platform::InputRead::Interrupted: reader->queue.wake(); break;
        case platform::InputRead::Ended: reader->queue.end_input(); park();
        }
    }
}

StandardInputReader *start_reader() {
    auto *reader = new StandardInputReader;
    try {
        std::thread(read_standard_input_lines, reader).detach();
    } catch (const std::system_error &error) {
        tell_user_error("Cannot read input: no thread for it (%s).", error.what());
        std::exit(1);
    }
    return reader;
}

}  // namespace

void LineQueue::queue_line(std::string &text, bool cut) {
    if (!cut && !text.empty() && text.back() == '\r')
        text.pop_back();
    std::unique_lock lock(mutex_);
    linesTaken_.wait(lock, [this] { return queuedBytes_ < kInputQueueLimit; });
    queuedBytes_ += text.size();
    lines_.push_back(Line{std::move(text), cut});
    text.clear();
    lock.unlock();
    linesAdded_.notify_one();
}

void LineQueue::add(const char *bytes, std::size_t count) {
    const char *const end = bytes + count;
    while (bytes < end) {
        const auto *feed = static_cast<const char *>(std::memchr(bytes, '\n', end - bytes));
        const char *const stop = feed ? feed : end;
        if (!dropping_) {
            const std::size_t room = kLongestInputLine - partial_.size();
            const std::size_t length = std::size_t(stop - bytes);
            partial_.append(bytes, std::min(length, room));
            if (length > room) {
                // The line does not fit: its beginning goes now, the rest
                // (up to its line feed) is dropped.
                queue_line(partial_, true);
                dropping_ = true;
            } else if (feed) {
                queue_line(partial_, false);
            }
        }
        if (feed)
            dropping_ = false;
        bytes = feed ? feed + 1 : end;
    }
}

void LineQueue::end_input() {
    if (!partial_.empty() && !dropping_)
        queue_line(partial_, false);
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    linesAdded_.notify_one();
}

void LineQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakeUps_;
    }
    linesAdded_.notify_one();
}

LineTake LineQueue::take(char *buffer, std::size_t capacity, TakenLine &line,
                         std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // A poll (the search polls thousands of times a second) looks without
    // waiting at all: even a wait that has timed out already gives the
    // processor up, and on a busy machine it comes back milliseconds later.
    if (wait > std::chrono::milliseconds::zero()) {
        const unsigned wakeUps = wakeUps_;
        linesAdded_.wait_for(lock, wait,
                             [&] { return !lines_.empty() || ended_ || wakeUps_ != wakeUps; });
    }
    if (lines_.empty())
        return ended_ ? LineTake::Ended : LineTake::Nothing;
    Line taken = std::move(lines_.front());
    lines_.pop_front();
    queuedBytes_ -= taken.text.size();
    lock.unlock();
    linesTaken_.notify_one();

    const std::size_t longest = capacity - 1;
    line = TakenLine{std::min(taken.text.size(), longest), taken.cut};
    if (taken.text.size() > longest) {
        log_line("Input line of %zu characters cut at %zu", taken.text.size(), longest);
        line.cut = true;
    }
    std::memcpy(buffer, taken.text.data(), line.length);
    buffer[line.length] = '\0';
    return LineTake::Line;
}

std::size_t LineQueue::queued_bytes() const {
    std::lock_guard lock(mutex_);
    return queuedBytes_;
}

LineQueue &standard_input_lines() {
    static StandardInputReader *const reader = start_reader();
    return reader->queue;
}

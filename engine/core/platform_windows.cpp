#include "core/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <io.h>
#include <psapi.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "core/console_events.h"
#include "core/output.h"

namespace platform {
namespace {

// What standard input is, decided at its first use and kept: the answer
// to "is a line waiting?" depends on it.
enum class InputKind {
    Unknown,
    Pipe,     // an interface such as WinBoard: ask the pipe how much is in it
    Console,  // typed by hand: look at the console's queue of events
    File,     // a file or the NUL device: a read never waits
};

struct StandardInput {
    HANDLE handle = INVALID_HANDLE_VALUE;
    InputKind kind = InputKind::Unknown;
    const char *failedCall = "";  // the call that made the last poll fail
};

StandardInput standardInput;

// A line of typed input that begins with Ctrl+Z ends the input, as
// Ctrl+D does at a POSIX terminal.
constexpr char kConsoleEndOfInput = 0x1a;

StandardInput &standard_input() {
    if (standardInput.kind != InputKind::Unknown)
        return standardInput;
    standardInput.handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(standardInput.handle, &mode)) {
        // Only key presses matter; mouse and window-size events would just
        // have to be taken out of the queue again. What is queued already
        // stays: it may be the beginning of a line being typed, and the
        // poll takes out whatever is not a key press.
        SetConsoleMode(standardInput.handle,
                       mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
        standardInput.kind = InputKind::Console;
    } else if (GetFileType(standardInput.handle) == FILE_TYPE_PIPE) {
        standardInput.kind = InputKind::Pipe;
    } else {
        standardInput.kind = InputKind::File;
    }
    return standardInput;
}

// The console's event queue as typed_line_waiting sees it.
class ConsoleInput {
public:
    explicit ConsoleInput(HANDLE handle) : handle_(handle) {}

    bool pending(std::uint32_t &count) {
        DWORD events = 0;
        if (!GetNumberOfConsoleInputEvents(handle_, &events))
            return failed("GetNumberOfConsoleInputEvents");
        count = events;
        return true;
    }
    bool peek(ConsoleEvent &event) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!PeekConsoleInputA(handle_, &record, 1, &got) || got != 1)
            return failed("PeekConsoleInputA");
        event.isKey = record.EventType == KEY_EVENT;
        event.keyDown = event.isKey && record.Event.KeyEvent.bKeyDown;
        event.character = event.isKey ? record.Event.KeyEvent.uChar.AsciiChar : '\0';
        return true;
    }
    bool discard() {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(handle_, &record, 1, &got))
            return failed("ReadConsoleInputA");
        return true;
    }

private:
    static bool failed(const char *call) {
        standardInput.failedCall = call;
        return false;
    }
    HANDLE handle_;
};

InputPoll poll_pipe(HANDLE handle) {
    DWORD waiting = 0;
    if (PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr))
        return waiting > 0 ? InputPoll::Ready : InputPoll::Empty;
    // The interface closed its end: the read that follows sees the end.
    if (GetLastError() == ERROR_BROKEN_PIPE)
        return InputPoll::Ready;
    standardInput.failedCall = "PeekNamedPipe";
    return InputPoll::Failed;
}

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return EIO;
    }
}

}  // namespace

InputRead read_standard_input(char *buffer, std::size_t size, std::size_t &got) {
    got = 0;
    StandardInput &input = standard_input();
    DWORD read = 0;
    const DWORD wanted = DWORD(std::min<std::size_t>(size, MAXDWORD));
    if (!ReadFile(input.handle, buffer, wanted, &read, nullptr)) {
        // Ctrl+C at a console cuts a read short.
        return GetLastError() == ERROR_OPERATION_ABORTED ? InputRead::Interrupted
                                                         : InputRead::Ended;
    }
    if (read == 0)
        return InputRead::Ended;
    if (input.kind == InputKind::Console && buffer[0] == kConsoleEndOfInput)
        return InputRead::Ended;
    got = read;
    return InputRead::Data;
}

// Reads never return NotReady here (standard input is never made
// non-blocking), so there is nothing to wait for.
void wait_for_standard_input() {}

InputPoll poll_standard_input() {
    StandardInput &input = standard_input();
    switch (input.kind) {
    case InputKind::Pipe: return poll_pipe(input.handle);
    case InputKind::Console: {
        ConsoleInput console(input.handle);
        return typed_line_waiting(console);
    }
    case InputKind::File:
    case InputKind::Unknown: break;
    }
    return InputPoll::Ready;
}

const char *failed_poll_call() { return standardInput.failedCall; }

// Windows sends no termination signal to a console program (WinBoard sends
// "quit" and then ends the process); SIGTERM is honoured all the same when
// the program raises it.
void on_termination_request(void (*handler)(int)) { std::signal(SIGTERM, handler); }

bool working_directory(char *buffer, std::size_t size) {
    const DWORD length = GetCurrentDirectoryA(DWORD(std::min<std::size_t>(size, MAXDWORD)), buffer);
    return length > 0 && length < size;
}

bool file_time(const char *path, FileTime &time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    const auto ticks = [](const FILETIME &t) {
        return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // Tenths of microseconds since 1601.
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    const std::uint64_t latest = std::max(ticks(data.ftCreationTime), ticks(data.ftLastWriteTime));
    time.seconds = std::int64_t(latest / kTicksPerSecond) - kSecondsFrom1601To1970;
    time.nanoseconds = std::int64_t(latest % kTicksPerSecond) * 100;
    return true;
}

bool file_exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool replace_file(const char *from, const char *to) {
    // The C library's rename refuses to replace an existing file here.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errno_of(GetLastError());
    return false;
}

bool flush_to_disk(std::FILE *file) {
    if (std::fflush(file) != 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        errno = errno_of(GetLastError());
        return false;
    }
    return true;
}

void *allocate_zeroed_pages(std::size_t bytes) {
    // Committed pages read as zeros until written.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool discard_pages(void *block, std::size_t bytes) {
    // Pages decommitted and committed again come back zero-filled.
    if (!VirtualFree(block, bytes, MEM_DECOMMIT))
        return false;
    if (VirtualAlloc(block, bytes, MEM_COMMIT, PAGE_READWRITE) == block)
        return true;
    // The block is gone and its commit charge taken by another process:
    // end as an allocation failure at start-up does.
    tell_user_error("calloc failed");
    std::exit(1);
}

void release_pages(void *block, std::size_t) {
    // A reservation is released whole, by its base address alone.
    VirtualFree(block, 0, MEM_RELEASE);
}

double process_cpu_seconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    auto ticks = [](const FILETIME &t) {
        return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return double(ticks(kernel) + ticks(user)) / 1e7;  // 100 ns units
}

std::uint64_t peak_memory_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return std::uint64_t(counters.PeakWorkingSetSize);
}

bool reset_peak_memory() { return false; }

}  // namespace platform

#include "core/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace platform {
namespace {

// Standard input and whether it is a console, decided at the first read
// (only the input reader thread reads).
struct StandardInput {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool known = false;
    bool console = false;
};

StandardInput standardInput;

// A line of typed input that begins with Ctrl+Z ends the input, as
// Ctrl+D does at a POSIX terminal.
constexpr char kConsoleEndOfInput = 0x1a;

StandardInput &standard_input() {
    if (!standardInput.known) {
        standardInput.handle = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        standardInput.console = GetConsoleMode(standardInput.handle, &mode) != 0;
        standardInput.known = true;
    }
    return standardInput;
}

}  // namespace

InputRead read_standard_input(char *buffer, std::size_t size, std::size_t &got) {
    got = 0;
    StandardInput &input = standard_input();
    DWORD read = 0;
    const DWORD wanted = DWORD(std::min<std::size_t>(size, MAXDWORD));
    // A console hands over a line once it is typed whole; a pipe (WinBoard's
    // anonymous pipe, or a Unix pipe under Wine) or a file whatever it holds.
    if (!ReadFile(input.handle, buffer, wanted, &read, nullptr)) {
        // Ctrl+C at a console cuts a read short.
        return GetLastError() == ERROR_OPERATION_ABORTED ? InputRead::Interrupted
                                                         : InputRead::Ended;
    }
    if (read == 0)
        return InputRead::Ended;
    if (input.console && buffer[0] == kConsoleEndOfInput)
        return InputRead::Ended;
    got = read;
    return InputRead::Data;
}

// Reads never return NotReady here (standard input is never made
// non-blocking), so there is nothing to wait for.
void wait_for_standard_input() {}

// Windows sends no termination signal to a console program (WinBoard sends
// "quit" and then ends the process); SIGTERM is honoured all the same when
// the program raises it.
void on_termination_request(void (*handler)(int)) { std::signal(SIGTERM, handler); }

namespace {

// The size of a large page when this process may use them, else 0. They
// need the right to lock pages in memory ("Lock pages in memory" in the
// local security policy), which a user seldom has; it is switched on in
// the process token where the account holds it.
std::size_t large_page_size() {
    static const std::size_t size = [] {
        const SIZE_T minimum = GetLargePageMinimum();
        if (minimum == 0)
            return std::size_t{0};
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return std::size_t{0};
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool held = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege",
                                          &privileges.Privileges[0].Luid) &&
                    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                    // Success is also reported when the account lacks the right.
                    GetLastError() == ERROR_SUCCESS;
        CloseHandle(token);
        return held ? std::size_t(minimum) : std::size_t{0};
    }();
    return size;
}

}  // namespace

void *allocate_table_pages(std::size_t bytes) {
    // Large pages are committed whole and locked in memory; the request
    // fails when there are not enough contiguous free pages left, and the
    // block then has ordinary pages.
    const std::size_t large = large_page_size();
    if (large != 0 && bytes >= large) {
        const std::size_t size = (bytes + large - 1) / large * large;
        if (void *block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                                       PAGE_READWRITE))
            return block;
    }
    // Committed pages read as zeros until written.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_table_pages(void *block, std::size_t) {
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

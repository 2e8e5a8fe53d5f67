/*
 * Keeps the flags and counters shared across the library, and supplies verbose-mode logging,
 * allocation that ends the process on failure, and one spin lock. Both loggers format into a local
 * buffer and hand the text to a single writer, which opens the log on first use and flushes after
 * each message, so the text survives a later crash or exit.
 */
#include "store/library_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvexil {

int32_t verboseFlag = 0;
int32_t initializationResult = 0;
int32_t visitCounter = 0;
int32_t unverifiedFlag = 0;

namespace {

std::FILE *logFile = nullptr;
std::atomic<int32_t> lockWord{0};

// The log opens at its first message, truncating the previous run's log.
void writeToLogFile(const char *text) {
    if (!logFile)
        logFile = std::fopen("morvexil.log", "w");
    if (!logFile)
        return;
    std::fputs(text, logFile);
    const size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        std::fputc('\n', logFile);
    std::fflush(logFile);
}

[[noreturn]] void outOfMemory(const char *message) {
    // logLine prints nothing outside verbose mode, so the message goes to stderr there instead of
    // being lost.
    if (verboseFlag)
        logLine("%s", message);
    else
        std::fprintf(stderr, "Morvexil: %s\n", message);
    std::exit(1);
}

}  // namespace

void logLine(const char *format, ...) {
    if (!verboseFlag)
        return;
    // vsnprintf cuts longer messages to 31999 characters plus the terminator.
    char text[32000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const size_t n = std::strlen(text);
    std::printf("Ztv:%s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
    std::fflush(stdout);
    writeToLogFile(text);
}

void logToFile(const char *format, ...) {
    if (!verboseFlag)
        return;
    char text[32000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    writeToLogFile(text);
}

void *checkedCalloc(const char *what, size_t count, size_t size) {
    logToFile("calloc %s: %zu*%zu bytes", what, count, size);
    // Zero counts or sizes become 1, so a null result means failure and not an empty request.
    void *block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (!block)
        outOfMemory("calloc failed");
    return block;
}

void *checkedRealloc(const char *what, void *block, size_t count, size_t size) {
    void *grown = std::realloc(block, (count == 0 ? 1 : count) * size);
    if (!grown)
        outOfMemory("realloc failed");
    logToFile("realloc %s: %zu*%zu bytes (%p)", what, count, size, grown);
    return grown;
}

void acquireLibraryLock() {
    // The lock is not recursive: a thread that already holds it would spin here forever. Waiters
    // poll with plain loads and retry the exchange only once the word reads 0.
    while (lockWord.exchange(1, std::memory_order_acquire) != 0) {
        while (lockWord.load(std::memory_order_relaxed) != 0) {
        }
    }
}

void releaseLibraryLock() { lockWord.store(0, std::memory_order_release); }

}  // namespace morvexil

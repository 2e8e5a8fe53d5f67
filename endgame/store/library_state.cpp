#include "store/library_state.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace morvexil {

LibraryState library;

namespace {

// The loggers' formatting buffer.
constexpr size_t kLogLineCharacters = 32000;

// The log opens at its first message, truncating the previous run's log.
void writeToLogFile(const char *text) {
    if (!library.logFile)
        library.logFile = std::fopen("morvexil.log", "w");
    if (!library.logFile)
        return;
    std::fputs(text, library.logFile);
    const size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        std::fputc('\n', library.logFile);
    std::fflush(library.logFile);
}

// Both loggers: the message to the log file, and with "Ztv:" before it to
// standard output when `toConsole` is set.
void logFormatted(bool toConsole, const char *format, va_list args) {
    char text[kLogLineCharacters];
    std::vsnprintf(text, sizeof text, format, args);
    if (toConsole) {
        const size_t n = std::strlen(text);
        std::printf("Ztv:%s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
        std::fflush(stdout);
    }
    writeToLogFile(text);
}

[[noreturn]] void outOfMemory(const char *message) {
    if (library.verboseFlag)
        logLine("%s", message);
    else
        std::fprintf(stderr, "Morvexil: %s\n", message);
    std::exit(1);
}

}  // namespace

void logLine(const char *format, ...) {
    if (!library.verboseFlag)
        return;
    va_list args;
    va_start(args, format);
    logFormatted(true, format, args);
    va_end(args);
}

void logToFile(const char *format, ...) {
    if (!library.verboseFlag)
        return;
    va_list args;
    va_start(args, format);
    logFormatted(false, format, args);
    va_end(args);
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
    while (library.lockWord.exchange(1, std::memory_order_acquire) != 0) {
        while (library.lockWord.load(std::memory_order_relaxed) != 0) {
        }
    }
}

void releaseLibraryLock() { library.lockWord.store(0, std::memory_order_release); }

}  // namespace morvexil

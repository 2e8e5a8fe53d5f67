// The library-wide state, one record for the process: the verbose flag
// that gates all logging and the argument checks, the result of the last
// initialisation, the lock that serialises initialisation and probes, the
// log file and the count of positions the probes visited. Beside it the
// loggers and the allocation that ends the process when memory runs out.
#ifndef MORVEXIL_STORE_LIBRARY_STATE_H
#define MORVEXIL_STORE_LIBRARY_STATE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The formats are C99's on every system (the Windows build uses mingw's
// C99 printf, not the system library's), so the compiler checks them so.
#if defined(__MINGW32__)
#define MORVEXIL_PRINTF(formatIndex) \
    __attribute__((format(gnu_printf, formatIndex, formatIndex + 1)))
#else
#define MORVEXIL_PRINTF(formatIndex) __attribute__((format(printf, formatIndex, formatIndex + 1)))
#endif

namespace morvexil {

struct LibraryState {
    // The verbose argument of the latest initializeZtv.
    int32_t verboseFlag = 0;
    // What the last successful initializeZtv returned; non-zero means
    // initialised.
    int32_t initializationResult = 0;
    // Positions visited by the probes of probeZTV since the last table
    // summary.
    int32_t visitCounter = 0;
    // The spin lock: 0 free, 1 held.
    std::atomic<int32_t> lockWord{0};
    // morvexil.log, opened at the first logged message.
    std::FILE *logFile = nullptr;
};

extern LibraryState library;

// Verbose mode only: "Ztv:" + message to standard output, and the message
// to morvexil.log.
void logLine(const char *format, ...) MORVEXIL_PRINTF(1);
// Verbose mode only: the message to morvexil.log.
void logToFile(const char *format, ...) MORVEXIL_PRINTF(1);

// Allocation that ends the process with "calloc failed" when memory runs out;
// notes the size in the log. Memory is zeroed.
void *checkedCalloc(const char *what, size_t count, size_t size);
void *checkedRealloc(const char *what, void *block, size_t count, size_t size);

// One spin lock serialises initialisation and probes.
void acquireLibraryLock();
void releaseLibraryLock();

}  // namespace morvexil

#endif  // MORVEXIL_STORE_LIBRARY_STATE_H

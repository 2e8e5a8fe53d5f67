// Library-wide state: the verbose flag, the loggers, the probe lock and the
// per-probe marks shared by the store and the rule models.
#ifndef MORVEXIL_STORE_LIBRARY_STATE_H
#define MORVEXIL_STORE_LIBRARY_STATE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// The formats are C99's on every system (the Windows build uses mingw's
// C99 printf, not the system library's), so the compiler checks them so.
#if defined(__MINGW32__)
#define MORVEXIL_PRINTF(formatIndex) \
    __attribute__((format(gnu_printf, formatIndex, formatIndex + 1)))
#else
#define MORVEXIL_PRINTF(formatIndex) __attribute__((format(printf, formatIndex, formatIndex + 1)))
#endif

namespace morvexil {

extern int32_t verboseFlag;
extern int32_t initializationResult;

// Positions visited by the probe recursion since the last table summary.
extern int32_t visitCounter;
// Cleared at the start of each probe; set when some answer came from a
// model without its exception data.
extern int32_t unverifiedFlag;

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

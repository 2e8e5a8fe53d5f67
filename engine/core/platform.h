#pragma once
// What the engine needs from the operating system beyond the C++ library:
// standard input without stdio's buffering, the termination request, the
// working directory, file times, durable writes and large zero-filled
// blocks of memory. platform_posix.cpp serves POSIX systems; every other
// source file stays free of system headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

enum class InputRead {
    Data,         // bytes arrived
    NotReady,     // standard input is in non-blocking mode and has nothing yet
    Interrupted,  // a signal arrived before any byte
    Ended,        // end of input, or a read error
};

// One read of standard input into buffer; `got` receives the byte count.
InputRead read_standard_input(char *buffer, std::size_t size, std::size_t &got);

// Blocks until standard input has data or has ended (after NotReady).
void wait_for_standard_input();

enum class InputPoll { Ready, Empty, Interrupted, Failed };

// Whether a read of standard input would return at once, without waiting.
InputPoll poll_standard_input();

// Calls handler (from a signal context) when the process is asked to end.
// Blocking reads are not restarted afterwards, so they return and the
// request is seen.
void on_termination_request(void (*handler)(int));

// The working directory into buffer; false when it does not fit or cannot
// be read.
bool working_directory(char *buffer, std::size_t size);

struct FileTime {
    std::int64_t seconds;
    std::int64_t nanoseconds;
};

// The time of the file's last change; false when it cannot be read.
bool modification_time(const char *path, FileTime &time);

bool file_exists(const char *path);

// Flushes the stream and hands its data to the storage device.
bool flush_to_disk(std::FILE *file);

// A zero-filled block straight from the system, or null.
void *allocate_zeroed_pages(std::size_t bytes);

// Hands the pages of such a block back so they read as zero again without
// being written; false when the system cannot do that.
bool discard_pages(void *block, std::size_t bytes);

// Gives such a block of `bytes` back to the system.
void release_pages(void *block, std::size_t bytes);

}  // namespace platform

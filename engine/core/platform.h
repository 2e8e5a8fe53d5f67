#pragma once
// What the engine needs from the operating system beyond the C++ library:
// standard input without stdio's buffering, the termination request, the
// working directory, file times, file replacement, durable writes and large
// zero-filled blocks of memory. One source file per system serves it
// (platform_posix.cpp, platform_windows.cpp); every other source file stays
// free of system headers.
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
// At a console that means a typed character is on its way: the read then
// waits for the rest of the line.
InputPoll poll_standard_input();

// The system call whose failure made the last poll answer Failed.
const char *failed_poll_call();

// Calls handler (from a signal context) when the process is asked to end.
// Blocking reads are not restarted afterwards, so they return and the
// request is seen.
void on_termination_request(void (*handler)(int));

// The working directory into buffer; false when it does not fit or cannot
// be read.
bool working_directory(char *buffer, std::size_t size);

struct FileTime {
    std::int64_t seconds;  // since 1970
    std::int64_t nanoseconds;
};

// When the file got its present contents in its folder, as far as the
// system tells: where it records creation times (Windows), the later of
// creation and last change, since a copied file keeps its source's change
// time but is created by the copy, and a file written in place of a
// renamed one may inherit that one's creation time; elsewhere the last
// change. False when the file's times cannot be read.
bool file_time(const char *path, FileTime &time);

bool file_exists(const char *path);

// Renames from to to, replacing a file of that name; false (errno set)
// when that fails, and then both files are as they were.
bool replace_file(const char *from, const char *to);

// Flushes the stream and hands its data to the storage device.
bool flush_to_disk(std::FILE *file);

// A zero-filled block straight from the system, or null.
void *allocate_zeroed_pages(std::size_t bytes);

// Hands the pages of such a block back so they read as zero again without
// being written; false when the system cannot do that.
bool discard_pages(void *block, std::size_t bytes);

// Gives such a block of `bytes` back to the system.
void release_pages(void *block, std::size_t bytes);

// CPU time the process has used so far, all its threads, in seconds.
double process_cpu_seconds();

// The most memory the process has held at once (its resident peak), in
// bytes; 0 when the system does not tell. reset_peak_memory starts that
// peak again from what the process holds now, where the system allows it
// (false where it does not), so that one piece of work can be measured.
std::uint64_t peak_memory_bytes();
bool reset_peak_memory();

}  // namespace platform

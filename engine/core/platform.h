#pragma once
// What the engine needs from the operating system beyond the C++ library
// and the file system (base/file_system.h): standard input read without
// stdio's buffering, the termination request and large blocks of memory
// for the hash tables. One source file per system serves it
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

// One read of standard input into buffer, waiting until bytes arrive;
// `got` receives the byte count. Only the input reader thread reads.
InputRead read_standard_input(char *buffer, std::size_t size, std::size_t &got);

// Blocks until standard input has data or has ended (after NotReady).
void wait_for_standard_input();

// Calls handler (from a signal context, on any thread) when the process is
// asked to end. Blocking reads are not restarted afterwards, so a reader
// taken by the signal returns.
void on_termination_request(void (*handler)(int));

// A zero-filled block of `bytes` straight from the system, or null. Where
// the system offers pages larger than the usual 4 KB (Linux's transparent
// huge pages; Windows' large pages when the user holds the right to lock
// memory), the block asks for them: a table probed at random then costs
// far fewer page faults and address-translation misses. Without them the
// block has ordinary pages, and nothing is said.
void *allocate_table_pages(std::size_t bytes);

// Gives a block from allocate_table_pages of `bytes` back to the system.
void release_table_pages(void *block, std::size_t bytes);

// CPU time the process has used so far, all its threads, in seconds.
double process_cpu_seconds();

// The most memory the process has held at once (its resident peak), in
// bytes; 0 when the system does not tell. reset_peak_memory starts that
// peak again from what the process holds now, where the system allows it
// (false where it does not), so that one piece of work can be measured.
std::uint64_t peak_memory_bytes();
bool reset_peak_memory();

}  // namespace platform

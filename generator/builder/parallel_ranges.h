// Work over an index range split among threads: each thread takes the next
// chunk of a shared counter until the range is done, so a chunk that
// happens to hold slow positions does not hold the others up. Chunks are
// multiples of 64 indices, whole words of the two-bit and one-bit arrays,
// so a thread writing its own chunk never shares a word with another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace morvexil::builder {

// Threads the generator uses when nobody says: the machine's cores, at
// most kDefaultMostThreads (the machine is often shared).
inline constexpr int kDefaultMostThreads = 8;
int defaultThreadCount();

inline constexpr uint64_t kChunkAlignment = 64;

// Calls work(begin, end, worker) for consecutive chunks covering [0, count),
// on `threads` threads (worker 0 .. threads - 1; one thread runs inline).
// `chunk` is rounded up to a multiple of kChunkAlignment.
void forEachChunk(uint64_t count, int threads, uint64_t chunk,
                  const std::function<void(uint64_t begin, uint64_t end, int worker)> &work);

// Where passes report: one line at a time (none when empty).
using ProgressLine = std::function<void(const std::string &line)>;

// A long pass says now and then how far it got and, at its pace so far,
// how long it still takes. Threads add what they finished; the one whose
// addition comes due writes the line.
class PassTicker {
public:
    PassTicker(std::string what, uint64_t total, ProgressLine report, double everySeconds = 60);
    void add(uint64_t done);

private:
    std::string what_;
    uint64_t total_;
    ProgressLine report_;
    double every_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<uint64_t> done_{0};
    std::mutex reporting_;
    double lastReport_ = 0;
};

}  // namespace morvexil::builder

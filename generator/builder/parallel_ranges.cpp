#include "builder/parallel_ranges.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace morvexil::builder {

int defaultThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(int(cores), 1, kDefaultMostThreads);
}

void forEachChunk(uint64_t count, int threads, uint64_t chunk,
                  const std::function<void(uint64_t begin, uint64_t end, int worker)> &work) {
    if (count == 0)
        return;
    chunk = std::max<uint64_t>(kChunkAlignment,
                               (chunk + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment);
    const uint64_t chunks = (count + chunk - 1) / chunk;
    threads = int(std::clamp<uint64_t>(uint64_t(std::max(threads, 1)), 1, chunks));
    std::atomic<uint64_t> next{0};
    auto run = [&](int worker) {
        for (uint64_t c = next.fetch_add(1); c < chunks; c = next.fetch_add(1))
            work(c * chunk, std::min(count, (c + 1) * chunk), worker);
    };
    if (threads == 1) {
        run(0);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(run, t);
    run(0);
    for (std::thread &t : pool)
        t.join();
}

PassTicker::PassTicker(std::string what, uint64_t total, ProgressLine report, double everySeconds)
    : what_(std::move(what)),
      total_(total),
      report_(std::move(report)),
      every_(everySeconds),
      started_(std::chrono::steady_clock::now()) {}

void PassTicker::add(uint64_t done) {
    const uint64_t now = done_ += done;
    if (!report_ || total_ == 0)
        return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (elapsed - lastReport_ < every_ || !reporting_.try_lock())
        return;
    std::lock_guard<std::mutex> lock(reporting_, std::adopt_lock);
    if (elapsed - lastReport_ < every_)
        return;
    lastReport_ = elapsed;
    const double fraction = double(now) / double(total_);
    const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : 0;
    char text[160];
    std::snprintf(text, sizeof text, ": %.0f%% after %.0f s, %.0f s more at this pace",
                  100 * fraction, elapsed, left);
    report_(what_ + text);
}

}  // namespace morvexil::builder

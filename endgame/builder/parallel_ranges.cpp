#include "builder/parallel_ranges.h"

#include <algorithm>
#include <atomic>
#include <thread>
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

}  // namespace morvexil::builder

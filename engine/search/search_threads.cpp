#include "search/search_threads.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "board/endgame_probe.h"
#include "board/position.h"
#include "core/output.h"
#include "core/settings.h"
#include "eval/evaluate.h"
#include "search/move_ordering.h"
#include "search/root_search.h"
#include "search/search_state.h"
#include "search/search_thread.h"

namespace {

// One helper: the thread and everything it searches with. Its records are
// its own from the moment it is started; the main thread writes them only
// while the helper waits between searches, under the pool's lock.
struct HelperThread {
    explicit HelperThread(int index)
        : thread{position, evalMemory, probeMemory, rootMoves, false, index} {}

    Position position = {};
    EvalMemory evalMemory = {};
    EndgameProbeMemory probeMemory = {};
    RootMoves rootMoves = {};
    SearchThread thread;
    bool retire = false;  // leave the loop at the next wake-up
    // The last search the helper took part in (or the one before it was
    // made): a search that starts before the new thread first waits still
    // counts it in.
    std::uint64_t searchesSeen = 0;
    std::thread handle;
};

// The helpers and how the main thread meets them. A search is a number:
// a helper that sees a new one searches, and counts itself out when done.
struct ThreadPool {
    std::vector<std::unique_ptr<HelperThread>> helpers;
    std::mutex lock;
    std::condition_variable wake;  // helpers wait here for a search or retirement
    std::condition_variable done;  // the main thread waits here for the helpers
    std::uint64_t searchNumber = 0;
    int running = 0;         // helpers still in the current search
    bool searching = false;  // between start_helpers and finish_helpers
    int wanted = 1;          // threads asked for while a search ran
};

// Kept until the process ends, like the other tables: a helper parked on
// the pool's lock must never see it destroyed, however the process exits.
ThreadPool &pool() {
    static ThreadPool *const instance = new ThreadPool;
    return *instance;
}

void helper_loop(HelperThread &h) {
    ThreadPool &p = pool();
    std::unique_lock<std::mutex> guard(p.lock);
    for (;;) {
        p.wake.wait(guard, [&] { return h.retire || p.searchNumber != h.searchesSeen; });
        if (h.retire)
            return;
        h.searchesSeen = p.searchNumber;
        guard.unlock();
        helper_search(h.thread);
        h.thread.publishedNodes = h.thread.nodeCount;
        guard.lock();
        if (--p.running == 0)
            p.done.notify_one();
    }
}

// A helper sized like the main thread's memories, or null when the memory
// is not available.
std::unique_ptr<HelperThread> make_helper(int index) {
    std::unique_ptr<HelperThread> h(new (std::nothrow) HelperThread(index));
    if (!h)
        return nullptr;
    PawnHash &pawns = h->evalMemory.pawnHash;
    if (evalMemory.pawnHash.entries &&
        !allocate_pawn_hash(pawns, evalMemory.pawnHash.slots - kPawnHashSpareSlots))
        return nullptr;
    pawns.inUse = evalMemory.pawnHash.inUse;
    return h;
}

void end_helper(HelperThread &h) {
    ThreadPool &p = pool();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        h.retire = true;
    }
    p.wake.notify_all();
    h.handle.join();
    release_pawn_hash(h.evalMemory.pawnHash);
}

// Grows or shrinks the pool to `count` threads; no search may be running.
int resize_pool(int count) {
    ThreadPool &p = pool();
    const std::size_t helpers = static_cast<std::size_t>(count - 1);
    while (p.helpers.size() > helpers) {
        end_helper(*p.helpers.back());
        p.helpers.pop_back();
    }
    while (p.helpers.size() < helpers) {
        const int index = static_cast<int>(p.helpers.size()) + 1;
        std::unique_ptr<HelperThread> h = make_helper(index);
        if (h) {
            h->searchesSeen = p.searchNumber;
            try {
                h->handle = std::thread(helper_loop, std::ref(*h));
            } catch (const std::system_error &) {
                release_pawn_hash(h->evalMemory.pawnHash);
                h.reset();
            }
        }
        if (!h) {
            tell_user_error("Not enough memory for %d search threads; using %d", count, index);
            break;
        }
        p.helpers.push_back(std::move(h));
    }
    const int inForce = static_cast<int>(p.helpers.size()) + 1;
    p.wanted = inForce;
    log_line("Search threads: %d", inForce);
    return inForce;
}

}  // namespace

int set_search_threads(int count) {
    ThreadPool &p = pool();
    count = std::clamp(count, 1, kMaxSearchThreads);
    if (p.searching) {
        p.wanted = count;
        return count;
    }
    return resize_pool(count);
}

int search_thread_count() { return pool().wanted; }

void clear_thread_memories() {
    clear_killers_and_history(searchThread.heuristics);
    clear_pawn_hash(evalMemory.pawnHash);
    for (const auto &h : pool().helpers) {
        clear_killers_and_history(h->thread.heuristics);
        clear_pawn_hash(h->evalMemory.pawnHash);
    }
}

void start_helpers() {
    ThreadPool &p = pool();
    if (p.wanted != static_cast<int>(p.helpers.size()) + 1)
        resize_pool(p.wanted);
    if (p.helpers.empty())
        return;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        for (const auto &h : p.helpers) {
            h->position = position;
            h->rootMoves = rootMoves;
            // What the lazy evaluation guesses from starts afresh, as at
            // every new root of the game.
            h->evalMemory.lastPositional = 0;
            // Zeroed here rather than by the helper, so that the main
            // thread's first sum of the nodes counts this search alone.
            h->thread.nodeCount = 0;
            h->thread.nextCheckNodes = 0;
            h->thread.publishedNodes = 0;
        }
        p.running = static_cast<int>(p.helpers.size());
        ++p.searchNumber;
        p.searching = true;
    }
    p.wake.notify_all();
}

void finish_helpers() {
    ThreadPool &p = pool();
    if (!p.searching)
        return;
    // The main thread's search may have ended by itself (its last
    // iteration, a mate); the flag keeps the reason it had.
    const bool aborted = searchState.abortSearch;
    searchState.abortSearch = true;
    {
        std::unique_lock<std::mutex> guard(p.lock);
        p.done.wait(guard, [&] { return p.running == 0; });
        p.searching = false;
    }
    searchState.abortSearch = aborted;
}

std::uint64_t searched_nodes() {
    std::uint64_t nodes = searchThread.nodeCount;
    for (const auto &h : pool().helpers)
        nodes += h->thread.publishedNodes;
    return nodes;
}

std::uint64_t exact_probe_results() {
    std::uint64_t results = endgameProbeMemory.exactResults;
    for (const auto &h : pool().helpers)
        results += h->probeMemory.exactResults;
    return results;
}

bool helper_skips_iteration(const SearchThread &t, int iteration) {
    // Helper i skips the iterations of every other block of kSkipSize[i]
    // iterations, its blocks shifted by kSkipPhase[i]; twenty patterns,
    // used again from the twenty-first helper on.
    static constexpr std::array<int, 20> kSkipSize = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                      3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    static constexpr std::array<int, 20> kSkipPhase = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3,
                                                       4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
    if (t.main)
        return false;
    const std::size_t i = static_cast<std::size_t>(t.index - 1) % kSkipSize.size();
    return ((iteration + kSkipPhase[i]) / kSkipSize[i]) % 2 != 0;
}

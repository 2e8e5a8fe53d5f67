// The parallel search: helpers search copies of the root beside the main
// thread and share the table; they stop when the main thread stops,
// whatever stops it, and the threads can be added and taken away between
// searches. Also built with ThreadSanitizer (label "threads"), where any
// data race between the threads fails the test.
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "board/endgame_probe.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "morvexil.h"
#include "search/root_search.h"
#include "search/search_threads.h"
#include "search_fixture.h"

namespace {

bool is_root_move(Move move) {
    for (int i = 0; i < rootMoves.count; ++i)
        if (rootMoves.list[i].move == move)
            return true;
    return false;
}

class SearchThreadsTest : public SearchTest {
protected:
    void TearDown() override {
        set_search_threads(1);
        searchHooks.inputPoll = nullptr;
    }

    // Every helper has left the search: nothing counts any more.
    static void expect_helpers_idle() {
        const std::uint64_t nodes = searched_nodes();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(searched_nodes(), nodes);
    }
};

const char *const kMiddlegame = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

TEST_F(SearchThreadsTest, HelpersSearchBesideTheMainThreadAndEveryNodeCounts) {
    ASSERT_EQ(set_search_threads(4), 4);
    EXPECT_EQ(search_thread_count(), 4);
    set_up(kMiddlegame);
    searchLimits.maxIteration = 7;
    const SearchResult r = search_now();
    EXPECT_EQ(r.depth, 7);
    EXPECT_TRUE(is_root_move(r.line[0]));
    EXPECT_EQ(r.nodes, searched_nodes());
    EXPECT_GT(r.nodes, searchThread.nodeCount);  // the helpers' nodes are in the sum
    expect_helpers_idle();
}

// The number asked for is clamped; a change takes effect for the next
// search, which must not wait for a helper that was only just made.
TEST_F(SearchThreadsTest, ThreadsComeAndGoBetweenSearches) {
    EXPECT_EQ(set_search_threads(0), 1);
    EXPECT_EQ(set_search_threads(kMaxSearchThreads + 1), kMaxSearchThreads);
    EXPECT_EQ(set_search_threads(1), 1);
    set_up(kMiddlegame);
    searchLimits.maxIteration = 2;
    for (int round = 0; round < 24; ++round) {
        set_search_threads(1 + round % 5);
        const SearchResult r = search_now();
        EXPECT_TRUE(is_root_move(r.line[0])) << round;
        EXPECT_EQ(r.depth, 2) << round;
    }
}

// The input stops the main thread (as "stop", "?" or "quit" do); the
// helpers, deep in their own iterations, stop with it.
int pollsLeft = 0;
bool stop_after_some_polls() { return --pollsLeft > 0; }

TEST_F(SearchThreadsTest, HelpersStopWithTheMainThread) {
    set_search_threads(3);
    set_up(kMiddlegame);
    searchControl.engineMode = SearchMode::Analyze;  // no limit would end it
    pollsLeft = 40;
    searchHooks.inputPoll = stop_after_some_polls;
    const auto started = std::chrono::steady_clock::now();
    const SearchResult r = search_now();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LE(pollsLeft, 0);
    EXPECT_TRUE(is_root_move(r.line[0]));
    expect_helpers_idle();
    // Far below any depth limit: the search ended because it was told to.
    EXPECT_LT(took, std::chrono::seconds(60));
}

// A mate the main thread proves ends the search for every thread.
TEST_F(SearchThreadsTest, AProvenMateEndsTheParallelSearch) {
    set_search_threads(4);
    set_up("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -");
    searchControl.engineMode = SearchMode::Analyze;
    const SearchResult r = search_now();
    EXPECT_EQ(r.score, 32762);
    EXPECT_EQ(move_from(r.line[0]), 45);  // Rf6-a6
    expect_helpers_idle();
}

// A new game clears every thread's memories; searching on works.
TEST_F(SearchThreadsTest, ANewGameClearsTheHelpersToo) {
    set_search_threads(2);
    set_up(kMiddlegame);
    searchLimits.maxIteration = 4;
    search_now();
    clear_thread_memories();
    const SearchResult r = search_now();
    EXPECT_EQ(r.depth, 4);
    EXPECT_TRUE(is_root_move(r.line[0]));
}

// The repository's tables (all of 3 and 4 men, the five-man ones it
// ships), opened once per test program.
void open_shipped_tables() {
    static const int men = initializeZtv(VMZ_SOURCE_DIR "/tables", 0, 16, 0);
    ztvMaxPieces = men;
    ASSERT_EQ(men, 5);
}

// Positions of 4-man endings reached by random legal moves from a few
// starts, each kept whole (its ply record as the root).
std::vector<Position> ending_positions() {
    const char *const starts[] = {"8/8/8/4k3/8/2p5/8/K2R4 w - -", "8/8/3k4/8/8/5r2/8/K6Q w - -",
                                  "8/8/2k5/5p2/8/2K5/4P3/8 w - -", "8/8/3k4/8/2p5/8/4B3/3K4 b - -",
                                  "8/8/8/3kn3/8/8/8/K5R1 w - -"};
    std::vector<Position> found;
    std::mt19937 random(7);
    for (const char *fen : starts) {
        for (int line = 0; line < 8; ++line) {
            EXPECT_EQ(setup_position(fen), 0) << fen;
            new_root();
            for (int ply = 0; ply < 12; ++ply) {
                Move legal[MAX_ROOT_MOVES];
                const int n = list_legal_moves(position, 0, legal);
                if (n == 0)
                    break;
                make_move(position, legal[random() % unsigned(n)]);
                new_root();
                found.push_back(position);
            }
        }
    }
    return found;
}

// Several threads ask the library about the same endings at once (each on
// its own board, all through the one table of remembered answers): every
// answer is the one a single thread gets.
TEST_F(SearchThreadsTest, EndgameProbesFromSeveralThreadsAnswerAsOne) {
    open_shipped_tables();
    std::vector<Position> positions = ending_positions();
    ASSERT_GT(positions.size(), 200u);
    std::vector<int> expected;
    for (Position &p : positions) {
        current_record(p).probeResult = ZTV_NO_TABLE;
        expected.push_back(probeEndgame(p, endgameProbeMemory, 0));
    }
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), is_exact_result), 100);
    rememberedProbes = RememberedProbes{};
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w) {
        threads.emplace_back([&, w] {
            auto board = std::make_unique<Position>();
            EndgameProbeMemory memory;
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    const std::size_t k = (i * 7 + std::size_t(w) * 13) % positions.size();
                    *board = positions[k];
                    current_record(*board).probeResult = ZTV_NO_TABLE;
                    if (probeEndgame(*board, memory, 0) != expected[k])
                        ++wrong[std::size_t(w)];
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int w = 0; w < kThreads; ++w)
        EXPECT_EQ(wrong[std::size_t(w)], 0) << "thread " << w;
}

// A parallel search of a table ending: every thread probes, and the search
// keeps the win the tables know.
TEST_F(SearchThreadsTest, AParallelSearchKeepsTheTablesWin) {
    open_shipped_tables();
    set_search_threads(4);
    set_up("8/8/3k4/8/8/5r2/8/K6Q w - -");  // KQKR: White wins
    searchLimits.maxIteration = 10;
    const SearchResult r = search_now();
    EXPECT_GE(r.score, 200);
    EXPECT_TRUE(is_root_move(r.line[0]));
    EXPECT_GT(exact_probe_results(), 0u);
    expect_helpers_idle();
}

}  // namespace

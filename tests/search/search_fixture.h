#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "positions.h"
#include "search/move_ordering.h"
#include "search/root_search.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_thread.h"
#include "search/transposition_table.h"

// One whole search from the current root, as the game runs it.
struct SearchResult {
    Move line[kMaxLineLength];
    int score;
    std::uint64_t nodes;
    int depth;
};

inline SearchResult search_now() {
    SearchResult r{};
    iterative_search(r.line, &r.score, &r.nodes, &r.depth);
    return r;
}

// Tables allocated once for the test program; every test starts from a
// set-up position with cleared tables and batch-mode search settings.
class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool ready = false;
        if (!ready) {
            init_board_once();
            rootHooks.searchNewRoot = search_new_root;
            rootHooks.resetLastPositional = reset_last_positional;
            ASSERT_TRUE(allocate_transposition_table((1u << 16) + 3));
            ASSERT_TRUE(allocate_pawn_hash(evalMemory.pawnHash, 1u << 12));
            ready = true;
        }
    }

    void SetUp() override {
        gameHistory.gameLength = 0;
        gameHistory.lastIrreversible = NO_IRREVERSIBLE_MOVE;
        searchLimits = {0, 0.0, 0.0, 0, 0.0};
        searchControl = SearchControl{};
        searchHooks.inputPoll = nullptr;
        searchState = SearchState{};
        reset_thread_counters();
    }

    // The search thread's counters; its tables are cleared by set_up.
    static void reset_thread_counters() {
        SearchThread &t = searchThread;
        t.nodeCount = 0;
        t.nextCheckNodes = 0;
        t.selDepth = 0;
        t.iteration = 0;
        t.rootBestScore = 0;
        t.qsEntryPly = 0;
        t.falseFailHighs = 0;
    }

    // Sets the position up and prepares a search of it from cleared tables.
    static void set_up(const char *fen) {
        ASSERT_EQ(setup_position(fen), 0) << fen;
        clear_transposition_table();
        clear_pawn_hash(evalMemory.pawnHash);
        clear_killers_and_history(searchThread.heuristics);
        new_root();
    }
};

#pragma once
// What one search thread works on of its own: the board it moves on (the
// position with its ply stack and move buffer, board/position.h), the
// evaluation's memory with its pawn hash (eval/evaluate.h), its endgame
// probe counts (board/endgame_probe.h), its root move list, the
// move-ordering heuristics, the principal variations, its counters and the
// depth step's trace. Every search function takes the thread it runs for,
// so one code serves the main thread and the helpers of a parallel search
// (search_threads.h); the transposition table and the remembered endgame
// answers are shared. The search as a whole (clock, input, limits) is the
// main thread's: search_state.h, search_limits.h.
#include <cstdint>

#include "core/thread_shared.h"
#include "search/depth_step.h"
#include "search/search_heuristics.h"
#include "search/search_state.h"

struct EndgameProbeMemory;
struct EvalMemory;
struct Position;
struct RootMoves;

struct SearchThread {
    Position &position;
    EvalMemory &evalMemory;
    EndgameProbeMemory &probeMemory;
    RootMoves &rootMoves;
    bool main;  // the thread of the clock, the input and the thinking output
    int index;  // 0 the main thread, 1.. the helpers

    // Full-width and quiescence nodes of this search, counted by the thread
    // alone; published for the main thread's sum at every checkpoint.
    std::uint64_t nodeCount = 0;
    std::uint64_t nextCheckNodes = 0;  // node count of the next checkpoint
    SharedCount publishedNodes = 0;
    int selDepth = 0;        // deepest search ply reached in this search
    int iteration = 0;       // running iteration, 1-based
    int rootBestScore = 0;   // best root score when the current root move started
    int qsEntryPly = 0;      // search ply of the last hand-over to quiescence
    int falseFailHighs = 0;  // null-window fail-highs refuted by the re-search
    PvTable pv = {};
    SearchHeuristics heuristics = {};
    DepthStepTrace depthStepTrace = {};
};

// The main thread: it searches the game's position with the game's
// memories (position, evalMemory, endgameProbeMemory, rootMoves).
extern SearchThread searchThread;

// Principal-variation rows of the thread's current search ply.
void pv_clear_row(SearchThread &t);                             // row = 0
void pv_set_row(SearchThread &t, Move first, Move second = 0);  // row = first, second, 0
void pv_take_child(SearchThread &t, Move move);  // row = move followed by the child's row

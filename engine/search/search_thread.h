#pragma once
// What one search thread works on of its own, besides the board it moves on
// (the position with its ply stack and move buffer, board/position.h), the
// endgame answers it remembers (board/endgame_probe.h), the pawn hash
// (eval/pawn_hash.h) and the evaluation's memory (eval/evaluate.h): the move-ordering
// heuristics, the principal variations, its counters and the depth step's
// trace. The search as a whole (clock, input, limits, root list) is the
// main thread's: search_state.h, search_limits.h, root_search.h.
#include <array>
#include <cstdint>

#include "search/depth_step.h"
#include "search/search_heuristics.h"
#include "search/search_state.h"

struct SearchThread {
    std::uint64_t nodeCount;  // full-width and quiescence nodes of this search
    int selDepth;             // deepest search ply reached in this search
    int iteration;            // running iteration, 1-based
    int rootBestScore;        // best root score when the current root move started
    int qsEntryPly;           // search ply of the last hand-over to quiescence
    int falseFailHighs;       // null-window fail-highs refuted by the re-search
    PvTable pv;
    SearchHeuristics heuristics;
    DepthStepTrace depthStepTrace;
};

extern SearchThread searchThread;

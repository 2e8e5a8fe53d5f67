#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "board/position.h"
#include "board/types.h"
#include "core/thread_shared.h"
#include "eval/score_bounds.h"
#include "search/depth_step.h"

// The running search as a whole, as the thread that runs the clock and
// the input sees it. What each search thread counts and keeps of its own is
// in search_thread.h. Reset at the start of every search (and by new_root).
struct SearchState {
    int pollCounter;  // clock checks since the input was last polled
    // Every level of every search thread returns 0 at once when set: the
    // main thread sets it (clock, limits, input, or its search is done) and
    // the helpers read it at every node.
    SharedFlag abortSearch;
    bool firstIterationDone;
    bool rootFailLow;    // first root move failing low: soft limit suspended
    double searchStart;  // wall clock at the start, seconds
    int rootMoveIndex;   // root move under search (for "." status lines)
    // Node count at which a thinking line was sent before 0.1 s had passed
    // (0 = none); a later line of the same search that only goes to the log
    // is then answered with an empty one on an xboard interface.
    std::uint64_t earlyPostNodes;
};

extern SearchState searchState;

// Triangular principal-variation table: row p holds the line found from
// search ply p in columns p, p+1, ..., ended by 0.
inline constexpr int kPvSize = PLY_STACK_SIZE;
using PvTable = std::array<std::array<Move, kPvSize>, kPvSize>;

// Whether a score says mate (at or beyond the mate threshold either way).
constexpr bool is_mate_score(int score) {
    return score >= MATE_THRESHOLD || score <= -MATE_THRESHOLD;
}

// Moves until mate for a mate score, negative when the side to move is
// mated (0 when it is mated already). The side that mates moves at odd
// plies from the root, the mated side at even ones.
constexpr int mate_in_moves(int score) {
    score = std::clamp(score, -MATE_SCORE, MATE_SCORE);
    if (score >= MATE_THRESHOLD)
        return std::max(1, (MATE_SCORE - score + 1) / 2);
    if (score <= -MATE_THRESHOLD)
        return -((MATE_SCORE + score) / 2);
    return 0;
}

// Depth is counted in sixteenths of a ply.
inline constexpr int ONE_PLY = 16;

// The ply stack holds 100 records and pv/killers 100 rows: nodes this deep
// are searched no further. The move buffer keeps room for one more full
// node's lists (captures, quiet moves, checks, the opponent's checks).
inline constexpr int kLeafPly = PLY_STACK_SIZE - 4;
inline constexpr int kMoveBufferReserve = 640;

inline bool at_search_frontier(const Position &p) {
    return p.searchPly >= kLeafPly || p.ply >= kLeafPly ||
           p.plyStack[p.ply].moveListStart > MOVE_BUFFER_SIZE - kMoveBufferReserve;
}

// Zeroes the counters every new root resets: abort flag, node and poll
// counters (the main thread's).
void reset_search_counters();

// What game control has the engine do; the search reads it to decide
// whether limits apply (play only) and whether a single legal move is
// searched at all (analysis only).
enum class SearchMode {
    Force,    // only follow the game
    Play,     // search for the engine's move under the limits
    Ponder,   // search on the opponent's time (only inside think)
    Analyze,  // search until told to stop
};

// Game-control state the search reads. The defaults are those of a batch run
// (the test-suite mode): limits apply, no thinking lines on the interface.
struct SearchControl {
    SearchMode engineMode = SearchMode::Play;
    bool postThinking = false;  // send thinking lines to the interface
    bool resignAllowed = true;  // cleared when a search shows no hopeless score
    // Thinking lines go to an xboard interface, which reads their scores
    // and lines its own way (mates as 100000 + moves, nothing but moves in
    // the line); a batch run shows the search's own form.
    bool interfaceLines = false;
};
extern SearchControl searchControl;

// A new best line at the root, as the main thread's root search finds it;
// the line itself is searchThread.pv[0]. Scores are from the root side's
// view.
struct ThinkingReport {
    int score;
    int depth;      // the iteration
    bool failHigh;  // the score is a lower bound
    bool failLow;   // the score is an upper bound
};

// What the search asks of the layers above it, which the mode that runs
// it fills in (protocol mode, the UCI front end, test fixtures); each may
// stay null.
struct SearchHooks {
    // The input poll, called about every 5,500 nodes. It hands waiting lines
    // to the command handlers and returns false when the search must stop.
    // Lines that carry nothing to do (empty lines, "xboard", "accepted") and
    // the end of input in batch modes must not stop a search. Null: nothing
    // is ever waiting.
    bool (*inputPoll)() = nullptr;
    // A front end that shows the search its own way (the UCI "info" lines)
    // sets this; the xboard thinking line is then neither built nor logged.
    // It is called with the first move of the line made on the board, and
    // must leave the board as it found it. Null: xboard thinking lines.
    void (*thinking)(const ThinkingReport &report) = nullptr;
    // The fitting tools' sampler of the depth step's model (depth_step.h):
    // alpha-beta hands it the features of every child whose depth step ran
    // the model. Null in play.
    DepthStepSampler depthStepSampler = nullptr;
};
extern SearchHooks searchHooks;

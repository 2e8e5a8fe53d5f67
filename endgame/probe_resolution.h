// Probe resolution: a position's value from its table's rule model, a
// guided look at successor positions (across captures and promotions into
// other tables) and the exception lists, which correct the result of this
// whole procedure as it runs from a root.
//
// Inside the recursion a result code is value * 8 + three hint bits, value
// 0 Black wins, 1 White wins, 2 draw.
#ifndef MORVEXIL_PROBE_RESOLUTION_H
#define MORVEXIL_PROBE_RESOLUTION_H

#include <array>
#include <cstdint>

#include "rules/probe_board.h"

namespace morvexil {

// Deepest node of the recursion, and the size of the per-depth state.
inline constexpr int32_t kProbeDepths = 100;
// A root probe that visits more positions than this is abandoned as a
// runaway model (internal error) instead of hanging the caller.
inline constexpr int32_t kVisitBudget = 1000000;

// Results besides the plain values 0, 1 and 2.
inline constexpr int32_t kProbeNoTable = 7;
inline constexpr int32_t kProbeIllegal = 8;
inline constexpr int32_t kProbeInternalError = 10;

// What the recursion keeps while it probes: per node of the line being
// searched, and per root probe. A probe uses one record from its root to
// its answer, so probes that run at the same time need one each (the
// catalogue and the block cache are shared and not safe to change
// meanwhile: the library serialises its probes with its lock).
struct ProbeScratch {
    // One ply of the line from the root: the node at that depth.
    struct Ply {
        uint32_t pathId;         // the endgame id of its material
        int32_t movesGenerated;  // its move list is built
        int32_t snapshotTaken;   // the line's boards hold it
        int32_t illegalCount;    // moves that led to an illegal position
        // Where its move groups end: captures, pawn moves, checks; the
        // other moves run to the end of the list.
        int32_t captureEnd, pawnEnd, checkEnd;
    };
    std::array<Ply, kProbeDepths> plies;
    // The boards of the line: the root's, then each successor.
    std::array<ProbeBoard, kProbeDepths + 1> pathBoards;

    // Positions visited, counted on from probe to probe (wrapping).
    int32_t visitCounter = 0;
    // A copy of visitCounter taken whenever a sub-result came from a
    // shortcut that depends on the path (a repetition, a draw already held
    // up the line, a cut-off): exceptions are applied only to results
    // computed as at a root.
    int32_t watermark = 0;
    int32_t rootVisit = 0;
    bool budgetExhausted = false;
    // Set when some answer came from a model without its exception data
    // (a missing table, a block not in memory or not readable, a model the
    // file marks unverified); the caller clears it.
    int32_t unverifiedFlag = 0;
    // Positions a root probe may visit (tests lower it).
    int32_t visitBudget = kVisitBudget;
};

// The record of the library's own probes (probeZTV), guarded by its lock.
ProbeScratch &libraryScratch();

// One node of the recursion. The board (basic fields) is canonicalised and
// derived in place. Returns 0, 1 or 2 (colour-absolute, for the board as
// given), 7 when a table is missing, 8 when the side not to move is in
// check, 10 on damaged data. A root probe passes depth 0 and zeros. The
// second form uses the library's record.
int32_t probePosition(ProbeScratch &scratch, ProbeBoard &board, int32_t cacheOnly, int32_t depth,
                      int32_t mineDraw, int32_t theirsDraw, int32_t cost);
int32_t probePosition(ProbeBoard &board, int32_t cacheOnly, int32_t depth, int32_t mineDraw,
                      int32_t theirsDraw, int32_t cost);

}  // namespace morvexil

#endif  // MORVEXIL_PROBE_RESOLUTION_H

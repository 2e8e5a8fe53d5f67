// Probe resolution: a position's value from its table's rule model, a
// guided look at successor positions (across captures and promotions into
// other tables) and the exception lists, which correct the result of this
// whole procedure as it runs from a root.
//
// Inside the recursion a result code is value * 8 + three hint bits, value
// 0 Black wins, 1 White wins, 2 draw.
#ifndef MORVEXIL_RULES_PROBE_RESOLUTION_H
#define MORVEXIL_RULES_PROBE_RESOLUTION_H

#include "rules/probe_board.h"

#include <cstdint>

namespace morvexil {

struct EndgameSlot;

// Deepest node of the recursion, and the size of the per-depth state.
inline constexpr int32_t kProbeDepths = 100;
// A root probe that visits more positions than this is abandoned as a
// runaway model (internal error) instead of hanging the caller. Tests may
// lower it.
inline constexpr int32_t kVisitBudget = 1000000;
extern int32_t probeVisitBudget;

// Results besides the plain values 0, 1 and 2.
inline constexpr int32_t kProbeNoTable = 7;
inline constexpr int32_t kProbeIllegal = 8;
inline constexpr int32_t kProbeInternalError = 10;

// What the recursion keeps per depth and per probe. The library has one,
// which its lock guards; a table builder that probes on several threads at
// once gives each thread its own (the catalogue is only read meanwhile).
struct ProbeScratch {
    uint32_t pathIds[kProbeDepths];
    ProbeBoard pathBoards[kProbeDepths + 1];
    int32_t movesGenerated[kProbeDepths];
    int32_t snapshotTaken[kProbeDepths];
    int32_t illegalCount[kProbeDepths];
    int32_t captureEnd[kProbeDepths], pawnEnd[kProbeDepths], checkEnd[kProbeDepths];
    // A copy of the visit count taken whenever a sub-result came from a
    // shortcut that depends on the path (a repetition, a draw already held
    // up the line, a cut-off): exceptions are applied only to results
    // computed as at a root.
    int32_t watermark = 0;
    int32_t rootVisit = 0;
    bool budgetExhausted = false;
    // Positions visited, and whether some answer came from a model without
    // its exception data: the library's own scratch counts into its
    // visitCounter and unverifiedFlag, another into these.
    int32_t visits = 0;
    int32_t unverified = 0;
    int32_t *visitCount = &visits;
    int32_t *unverifiedMark = &unverified;
};

// The library's scratch, counting into visitCounter and unverifiedFlag.
ProbeScratch &libraryScratch();

// One node of the recursion. The board (basic fields) is canonicalised and
// derived in place. Returns 0, 1 or 2 (colour-absolute, for the board as
// given), 7 when a table is missing, 8 when the side not to move is in
// check, 10 on damaged data. A root probe passes depth 0 and zeros. The
// first form uses the library's scratch.
int32_t probePosition(ProbeBoard &board, int32_t cacheOnly, int32_t depth, int32_t mineDraw,
                      int32_t theirsDraw, int32_t cost);
int32_t probePosition(ProbeScratch &scratch, ProbeBoard &board, int32_t cacheOnly, int32_t depth,
                      int32_t mineDraw, int32_t theirsDraw, int32_t cost);

// One stage (root base 0, 14, 28, 42 or 56) of a node: a result code.
int32_t searchStage(ProbeScratch &scratch, ProbeBoard &board, EndgameSlot &slot, int32_t cacheOnly,
                    int32_t inCheck, int32_t stage, int32_t canRecurse, int32_t depth, int32_t cost,
                    int32_t best, int32_t mineDraw, int32_t theirsDraw);

}  // namespace morvexil

#endif  // MORVEXIL_RULES_PROBE_RESOLUTION_H

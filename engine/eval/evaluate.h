#pragma once
// The static evaluation: a score for the current position, from the side to
// move's point of view. Material and placement come from the record's
// material word, pawn structure from the pawn hash, and the endgame rules
// and passed-pawn races (endgame_knowledge.h, passed_pawns.h) adjust the score
// and its draw dampings; a known database result in the record bounds it.
#include <array>
#include <cstdint>

#include "board/types.h"
#include "eval/pawn_hash.h"

struct PlyRecord;
struct Position;

// What the evaluation remembers from one call to the next; each search
// thread has its own, and evalMemory is the main thread's (the game's).
struct EvalMemory {
    PawnHash pawnHash;
    // Positional part (full score minus the score at the lazy point) of the
    // last evaluation that ran to the end, White's view. The lazy exit uses
    // half of it as its guess; every new root resets it.
    int32_t lastPositional = 0;
    // The pawn-hash entry of the last evaluation.
    const PawnEntry *lastEntry = nullptr;
    // Library error codes are copied from a position to all its successors;
    // remembering where they were reported keeps the log to one line per
    // position instead of one per node.
    std::array<HashKey, 256> reportedBadResults = {};
};
extern EvalMemory evalMemory;

// The score of the position of `rec` (pos's current record) from the side
// to move's view. Pawn = 85 points before placement terms.
int evaluate(const Position &pos, EvalMemory &memory, const PlyRecord &rec, int alpha, int beta);

// A new root: the lazy exit's guess starts from nothing (the game's memory;
// the root hook of setup.h).
void reset_last_positional();

// Whether the position of the last evaluation has passed pawns (from the
// pawn-hash entry it used): the search's futility pruning asks.
bool last_evaluation_has_passed_pawns(const EvalMemory &memory);

// The main terms of one evaluation, White's view, for `vmztool eval`.
struct EvalBreakdown {
    int material;      // material and placement, scaled by the pawn count
    int pawns;         // pawn structure
    int endgame;       // endgame rules: king activity, blocked pawns, mating nets
    int kingSafety;    // shelter, perpetual-check reduction, king zones
    int passedPawns;   // races, outside passers, passer bonuses and path control
    int pieces;        // rooks, knights, bishops, trapped bishops, hanging pieces
    int mobility;      // safe squares of the knights, bishops, rooks and queens
    int unscaled;      // sum before the final scaling
    int dampingWhite;  // as used by the final scaling
    int dampingBlack;
    int probeResult;
    int whiteView;   // the final score, White's view
    int sideToMove;  // the returned score, side to move's view
};

// A full evaluation (no lazy exit) that also fills `out`.
int evaluate_with_breakdown(const Position &pos, EvalMemory &memory, const PlyRecord &rec,
                            EvalBreakdown &out);

#pragma once
// The engine's side of the endgame-database library: which positions are
// small enough to ask about, how a position is described to the library,
// and the cached answer in each ply record (probeResult).
//
// probeResult values are the library's codes (colour-absolute): 0 Black
// wins, 1 White wins, 2 draw (exact); 3, 4, 5 the same results unverified
// (the library could not check its answer, or the value was inherited and a
// move may have spoilt it); ZTV_NO_TABLE (7) unknown; 8, 9, 10 the library's
// codes for an illegal position, bad arguments and an internal error.
// Without tables (ztvMaxPieces = 0) nothing is ever asked and a position's
// result stays unknown.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/thread_shared.h"
#include "morvexil.h"

struct Position;

// Largest number of men of any endgame table found at start-up; 0 = none.
extern int ztvMaxPieces;

// Exact answers by position: the search asks about the same endgame
// positions again and again (in every iteration, along other move orders,
// in every search thread), and a table whose probes search successor
// positions takes microseconds to answer, one probe at a time, where a
// lookup here takes nanoseconds. The library's tables do not change while
// the engine runs, so an answer stays valid. One table serves every search
// thread: a word holds the position's key with the result in its two low
// bits (result + 1, so 0 is an empty slot), read and written whole, so no
// thread ever sees one position's key with another's result.
inline constexpr size_t kRememberedProbes = size_t(1) << 15;
struct RememberedProbes {
    std::array<uint64_t, kRememberedProbes> words = {};
};
extern RememberedProbes rememberedProbes;

// What one search thread counts of the library's answers; endgameProbeMemory
// is the main thread's (the game's).
struct EndgameProbeMemory {
    // Answers that gave an exact result, over the whole run; a front end
    // reports how many a search took (over all threads, so another thread
    // reads it while the owner counts).
    SharedCount exactResults;
};
extern EndgameProbeMemory endgameProbeMemory;

// An exact result: a win for either side or a draw.
constexpr bool is_exact_result(int32_t r) { return r >= ZTV_BLACK_WINS && r <= ZTV_DRAW; }

// One of the unverified results 3..5.
constexpr bool is_unverified_result(int32_t r) {
    return r >= ZTV_BLACK_WINS_UNVERIFIED && r <= ZTV_DRAW_UNVERIFIED;
}

// How far an unverified result lies from the exact one it stands for.
inline constexpr int32_t kUnverifiedOffset = ZTV_BLACK_WINS_UNVERIFIED - ZTV_BLACK_WINS;

// The child's probeResult after a move, from the parent's value and the side
// that moved (0 White, 1 Black): a loser's move keeps an exact loss, any
// other exact result becomes unverified since the move may have spoilt it,
// and the library's error codes (8, 9, 10) belong to the parent alone.
constexpr int32_t carried_probe_result(int32_t parent, uint32_t moverSide) {
    if (parent >= ZTV_ILLEGAL)
        return ZTV_NO_TABLE;
    if (is_exact_result(parent) && parent != int32_t(moverSide))
        return parent + kUnverifiedOffset;
    return parent;
}

// Probes the position of p's current ply record unless its result is known
// or it has too many pieces; returns the record's probeResult afterwards.
// The library serialises probes, so every search thread may ask at once.
int probeEndgame(Position &p, EndgameProbeMemory &memory, int cacheOnly);

// A position as the library takes it: men in piece-index order (White king
// first, then the other White men, then Black from index 16), their codes
// ending with 12; the en-passant target only when a pawn of the side to move
// can capture there, otherwise 64.
struct ProbeLists {
    std::array<int32_t, 33> pieces;
    std::array<int32_t, 33> squares;
    int32_t epSquare;
    int32_t blackToMove;
    int32_t men;  // kings included
};

// Pawns, knights, bishops, rooks and queens of both colours.
int count_non_king_pieces(const Position &p);

// Describes the position of p's current ply record.
void build_probe_lists(const Position &p, ProbeLists &out);

#pragma once
// Leaf count of the legal move tree from a position. Every move
// is made and unmade (the last ply is not counted in bulk), so the figure
// exercises generation, make and unmake together.
#include <array>
#include <cstdint>

#include "board/legal.h"
#include "board/types.h"

// Deep enough for any practical run, shallow enough that the ply stack and
// the shared move buffer can never fill up.
inline constexpr int kMostPerftDepth = 14;

struct Position;

uint64_t perft(Position &p, int depth);

// The leaf count below each legal move of the current position (depth 1 or
// more), in the order the moves are generated.
struct PerftDivision {
    Move move;
    uint64_t nodes;
};
using PerftDivisions = std::array<PerftDivision, MAX_ROOT_MOVES>;

// Fills `out` and returns the number of legal moves.
int perft_divide(Position &p, int depth, PerftDivisions &out);

#pragma once
// The engine's side of the endgame-database library: which positions are
// small enough to ask about, how a position is described to the library,
// and the cached answer in each ply record (probeResult).
//
// probeResult values (colour-absolute): 0 Black wins, 1 White wins, 2 draw
// (exact); 3, 4, 5 the same results unverified (the library could not check
// its answer, or the value was inherited and a move may have spoilt it);
// 7 unknown; 8, 9, 10 the library's codes for an illegal position, bad
// arguments and an internal error.
//
// probeEndgame, ztvMaxPieces and the carry rule are declared in
// board/endgame_hook.h, where make_move and setup reach them; this file adds
// what tests and tools need.
#include <array>
#include <cstdint>

#include "board/endgame_hook.h"

struct Position;
struct PlyRecord;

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

// Describes the current ply record's position.
void build_probe_lists(ProbeLists &out);

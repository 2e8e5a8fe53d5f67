#pragma once
// Static lookup tables built once at start-up. 64-bit masks use bit n for square n.
#include <array>
#include <cstdint>

#include "board/types.h"

extern std::array<uint64_t, 64> squareBit;
extern std::array<std::array<uint64_t, 64>, 2>
    pawnAttackers;  // [side][sq]: where a pawn of that side attacks sq from
extern std::array<std::array<uint64_t, 64>, 2>
    rearSpan;  // [0] same file below, [1] same file above
extern std::array<std::array<uint64_t, 64>, 2>
    passMask;  // [0] pawns moving down, [1] pawns moving up
extern std::array<uint64_t, 8> fileMask;
extern std::array<uint64_t, 8> filesUpTo;
extern std::array<uint64_t, 8> filesFrom;
// Step from the first square towards the second on a shared line, 0 if none.
extern std::array<std::array<int8_t, 64>, 64> lineStep;
// As lineStep, but 0 unless at least one more square lies beyond the second.
extern std::array<std::array<int8_t, 64>, 64> lineStepBeyond;

// The square words of an empty board: edge flags and castling keep-masks.
extern std::array<SquareWord, 64> emptySquareWord;

void build_static_tables();

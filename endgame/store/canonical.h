// Canonical form of a probe position and its index inside a table.
//
// Before a table is chosen the stronger side becomes White, the board is
// turned by one of the symmetries the material allows (pawns forbid all but
// the a-h mirror) and each code's squares are sorted. The index then counts
// king placements, pawn placements (en-passant positions in a range of their
// own after the plain ones) and placements of the other men as combinations.
#ifndef MORVEXIL_STORE_CANONICAL_H
#define MORVEXIL_STORE_CANONICAL_H

#include <cstdint>

#include "rules/probe_board.h"

namespace morvexil {

// Number of distinct king pairs after symmetry: pawnless and with pawns.
inline constexpr int32_t kPawnlessKingPairs = 462;
inline constexpr int32_t kPawnKingPairs = 1806;

// One entry per (white king square * 64 + black king square): the king-pair
// index (-1 for kings on equal or adjacent squares) and the symmetry code
// that brings the pair to its representative.
struct KingPairEntry {
    int16_t index;
    uint8_t symmetry;
};

extern KingPairEntry pawnlessKingPairs[4096];
extern KingPairEntry pawnKingPairs[4096];

// Symmetry code: bits 0..5 are XORed into the square (7 mirrors files,
// 56 ranks), bit 6 then mirrors in the a1-h8 diagonal.
constexpr int32_t transformSquare(int32_t square, int32_t code) {
    int32_t s = square ^ (code & 63);
    if (code & 64)
        s = (s >> 3) + 8 * (s & 7);
    return s;
}

// Builds the king-pair tables; idempotent, called at the first initialisation.
void buildIndexTables();

// Brings a board (basic fields) to its canonical form; returns true when
// the colours were exchanged. The board's lists may hold men of any kind but
// exactly one king of each colour.
bool canonicalize(ProbeBoard &board);

// The table index of a canonical board. The men counts decide the table.
uint64_t tableIndex(const ProbeBoard &board);

// Number of indices of the table for the board's material (the range that
// tableIndex values of that material fall in).
uint64_t tableSize(const ProbeBoard &board);

// Material comparison, Black against White: > 0 Black stronger, < 0 White
// stronger, 0 equal (kings not counted).
int32_t compareMaterial(const ProbeBoard &board);

}  // namespace morvexil

#endif  // MORVEXIL_STORE_CANONICAL_H

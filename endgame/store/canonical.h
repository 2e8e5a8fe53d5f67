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

// Symmetry code: bits 0..5 are XORed into the square (7 mirrors files,
// 56 ranks), bit 6 then mirrors in the a1-h8 diagonal.
constexpr int32_t transformSquare(int32_t square, int32_t code) {
    int32_t s = square ^ (code & 63);
    if (code & 64)
        s = (s >> 3) + 8 * (s & 7);
    return s;
}

// One entry per (white king square * 64 + black king square): the king-pair
// index (-1 for kings on equal or adjacent squares) and the symmetry code
// that brings the pair to its representative.
struct KingPairEntry {
    int16_t index;
    uint8_t symmetry;
};

inline constexpr int32_t kKingPairSlots = 64 * 64;

// Both king-pair tables, computed by the compiler: pawnless materials allow
// all eight symmetries of the board, materials with pawns only the a-h
// mirror. A representative is the pair the symmetry brings the white king
// to the a1-d1-d4 triangle (with pawns: the a-d files), and the pairs are
// numbered in the order the white king's and then the black king's square
// first reach a representative.
struct KingPairTables {
    KingPairEntry pawnless[kKingPairSlots];
    KingPairEntry pawn[kKingPairSlots];
};

constexpr KingPairTables computeKingPairTables() {
    KingPairTables t{};
    for (int32_t i = 0; i < kKingPairSlots; ++i)
        t.pawnless[i] = t.pawn[i] = {-1, 0};
    const auto fileOf = [](int32_t s) { return s & 7; };
    const auto rankOf = [](int32_t s) { return s >> 3; };
    const auto distance = [&](int32_t a, int32_t b) {
        const int32_t df = fileOf(a) - fileOf(b), dr = rankOf(a) - rankOf(b);
        const int32_t f = df < 0 ? -df : df, r = dr < 0 ? -dr : dr;
        return f > r ? f : r;
    };
    int16_t nextPawnless = 0, nextPawn = 0;
    for (int32_t w = 0; w < 64; ++w) {
        for (int32_t b = 0; b < 64; ++b) {
            if (distance(w, b) < 2)
                continue;

            int32_t code = (rankOf(w) >= 4 ? 56 : 0) + (fileOf(w) >= 4 ? 7 : 0);
            int32_t w1 = w ^ code, b1 = b ^ code;
            if (fileOf(w1) < rankOf(w1) || (fileOf(w1) == rankOf(w1) && fileOf(b1) < rankOf(b1))) {
                code |= 64;
                w1 = transformSquare(w1, 64);
                b1 = transformSquare(b1, 64);
            }
            KingPairEntry &representative = t.pawnless[w1 * 64 + b1];
            if (representative.index == -1)
                representative = {nextPawnless++, 0};
            t.pawnless[w * 64 + b] = {representative.index, uint8_t(code)};

            code = fileOf(w) >= 4 ? 7 : 0;
            w1 = w ^ code;
            b1 = b ^ code;
            KingPairEntry &pawnRepresentative = t.pawn[w1 * 64 + b1];
            if (pawnRepresentative.index == -1)
                pawnRepresentative = {nextPawn++, 0};
            t.pawn[w * 64 + b] = {pawnRepresentative.index, uint8_t(code)};
        }
    }
    return t;
}

inline constexpr KingPairTables kKingPairTables = computeKingPairTables();

constexpr int32_t numberedKingPairs(const KingPairEntry (&table)[kKingPairSlots]) {
    int32_t largest = -1;
    for (const KingPairEntry &entry : table)
        largest = entry.index > largest ? entry.index : largest;
    return largest + 1;
}
static_assert(numberedKingPairs(kKingPairTables.pawnless) == kPawnlessKingPairs);
static_assert(numberedKingPairs(kKingPairTables.pawn) == kPawnKingPairs);

inline constexpr const KingPairEntry (&pawnlessKingPairs)[kKingPairSlots] =
    kKingPairTables.pawnless;
inline constexpr const KingPairEntry (&pawnKingPairs)[kKingPairSlots] = kKingPairTables.pawn;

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

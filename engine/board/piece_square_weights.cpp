// The numbers the piece-square tables are built from (see material.h).
#include "board/material.h"

// The defaults: each type's base value and one placement table, the same
// in the opening and in the endgame until data says otherwise.
namespace {

// The tables keep their board layout.
// clang-format off
using Table = std::array<int, 64>;

constexpr Table kPawnTable = {
      0,   0,   0,   0,   0,   0,   0,   0,
     21,  22,  23,  24,  24,  23,  22,  21,
     14,  14,  16,  16,  16,  14,  14,  14,
      2,   2,   7,  12,  16,   7,   4,   4,
      2,   2,   6,  12,  12,   6,   2,   2,
      2,   2,   2,   2,   2,   2,   2,   2,
      4,   4,   4,  -8,  -8,   4,   4,   4,
      0,   0,   0,   0,   0,   0,   0,   0,
};
constexpr Table kKnightTable = {
    -20, -10,   3,   5,   5,   3, -10, -20,
    -15,   5,   7,   7,   7,   7,   5, -15,
     -5,   7,   9,   9,   9,   9,   7,  -5,
     -5,   7,  10,  10,  10,  10,   7,  -5,
     -5,   4,   7,   7,   7,   7,   4,  -5,
     -5,   5,   5,   5,   5,   5,   5,  -5,
     -5,   0,   3,   3,   3,   3,   0,  -5,
    -20,  -7,  -7,  -7,  -7,  -7,  -7, -20,
};
constexpr Table kBishopTable = {
    -15,  -6,   3,   1,   1,   3,  -6, -15,
    -15,   3,   5,   3,   3,   5,   3, -15,
     -5,   5,   7,   9,   9,   7,   5,  -5,
     -5,   5,   9,   9,   9,   9,   3,  -5,
     -5,   5,   7,   7,   7,   7,   3,  -5,
     -7,   5,   5,   5,   5,   5,   5,  -7,
     -8,   9,   5,   3,   3,   5,   9,  -8,
     -9,  -6,  -5,  -5,  -5,  -5,  -6,  -9,
};
constexpr Table kRookTable = {
     20,  20,  20,  20,  20,  20,  20,  20,
     20,  20,  20,  20,  20,  20,  20,  20,
     10,  10,  10,  10,  10,  10,  10,  10,
     10,  10,  10,  10,  10,  10,  10,  10,
     10,  10,  10,  10,  10,  10,  10,  10,
     10,  10,  10,  10,  10,  10,  10,  10,
     10,  10,  10,  10,  10,  10,  10,  10,
     12,  12,  12,  14,  14,  14,  12,  12,
};
constexpr Table kQueenTable = {
      5,   7,   8,   8,   8,   8,   7,   5,
      7,   8,   9,   9,   9,   9,   8,   7,
      8,   9,   9,   9,   9,   9,   9,   8,
      9,   9,   9,   9,   9,   9,   9,   9,
      9,   9,   9,   9,   9,   9,   9,   9,
      8,   9,   9,   9,   9,   9,   9,   8,
      7,   8,   9,   9,   9,   9,   8,   7,
      5,   7,   8,   9,   9,   8,   7,   5,
};
constexpr Table kKingTable = {
    -10,  10,  20,  20,  20,  20,  10, -10,
     10,  20,  25,  25,  25,  25,  20,  10,
     20,  25,  30,  30,  30,  30,  25,  20,
     20,  25,  30,  30,  30,  30,  25,  20,
     20,  25,  30,  30,  30,  30,  25,  20,
     20,  25,  30,  30,  30,  30,  25,  20,
     10,  20,  25,  25,  25,  25,  20,  10,
    -10,  10,  20,  20,  20,  20,  10, -10,
};

constexpr std::array<int, PST_VALUED_PIECES> kBaseValues = {85, 320, 340, 500, 920};
constexpr std::array<Table, PST_PIECES> kTables = {kPawnTable,  kKnightTable, kBishopTable,
                                                   kRookTable,  kQueenTable,  kKingTable};

// clang-format on
}  // namespace

PieceSquareWeights pieceSquareWeights = {kBaseValues, kBaseValues, kTables, kTables};

#pragma once
// Constant tables of the static evaluation and the endgame rules. Square
// tables are indexed by square (a1 = 0); the literal layout below lists
// rank 1 first so each row reads as it stands on the board from White's side.
#include <algorithm>
#include <array>
#include <cstdint>

namespace eval_tables {

// round(256 * 2^(-d/16)) capped at 255: the factor a draw damping d applies.
inline constexpr std::array<int, 65> dampingScale = {
    255, 245, 235, 225, 215, 206, 197, 189, 181, 173, 166, 159, 152, 146, 140, 134, 128,
    123, 117, 112, 108, 103, 99,  95,  91,  87,  83,  79,  76,  73,  70,  67,  64,  61,
    59,  56,  54,  52,  49,  47,  45,  43,  41,  40,  38,  36,  35,  33,  32,  31,  29,
    28,  27,  26,  25,  24,  23,  22,  21,  20,  19,  18,  17,  17,  16};

// Advantage multiplier (out of 256, minus the piece units) by total pawns.
inline constexpr std::array<int, 17> pawnCountFactor = {0,  15, 21, 26, 30, 34, 37, 39, 42,
                                                        45, 47, 50, 52, 54, 56, 58, 60};

// Indexed by (Black pawns - White pawns) + 8: extra pawns weigh more the
// more of them there are.
inline constexpr std::array<int, 17> pawnCountBalance = {
    181, 152, 125, 97, 70, 44, 20, 0, 0, 0, -20, -44, -70, -97, -125, -152, -181};

// How far a square is from the centre: a lone king is driven towards high values.
inline constexpr std::array<int, 64> loneKingTable = {
    40, 36, 34, 32, 32, 34, 36, 40,  //
    36, 33, 30, 27, 27, 30, 33, 36,  //
    34, 30, 20, 10, 10, 20, 30, 34,  //
    32, 27, 10, 0,  0,  10, 27, 32,  //
    32, 27, 10, 0,  0,  10, 27, 32,  //
    34, 30, 20, 10, 10, 20, 30, 34,  //
    36, 33, 30, 27, 27, 30, 33, 36,  //
    40, 36, 34, 32, 32, 34, 36, 40,
};

// Bishop and knight against a lone king, for a light-squared bishop: the
// light corners h1 and a8 are where the king is mated.
inline constexpr std::array<int, 64> bishopKnightMateTable = {
    0,  20, 40, 60, 65, 70, 75, 80,  //
    20, 10, 20, 35, 50, 60, 65, 75,  //
    40, 20, 10, 12, 25, 50, 60, 70,  //
    60, 35, 12, 0,  12, 25, 50, 65,  //
    65, 50, 25, 12, 0,  12, 35, 60,  //
    70, 60, 50, 25, 12, 10, 20, 40,  //
    75, 65, 60, 50, 35, 20, 10, 20,  //
    80, 75, 70, 65, 60, 40, 20, 0,
};

// [pawn files on White's king wing][on Black's]; antisymmetric.
inline constexpr std::array<std::array<int, 8>, 8> kingWingTable = {{
    {0, 30, 45, 55, 60, 63, 66, 68},
    {-30, 0, 15, 25, 30, 33, 35, 37},
    {-45, -15, 0, 8, 10, 12, 14, 16},
    {-55, -25, -8, 0, 5, 6, 7, 8},
    {-60, -30, -10, -5, 0, 3, 4, 5},
    {-63, -33, -12, -6, -3, 0, 1, 2},
    {-66, -35, -14, -7, -4, -1, 0, 1},
    {-68, -37, -16, -8, -5, -2, -1, 0},
}};

// By the moves an unstoppable pawn still needs.
inline constexpr std::array<int, 8> runnerBonus = {800, 780, 760, 740, 730, 720, 710, 700};

// Every lookup below clamps its index, so an unusual position (more than
// eight pawns a side after a setup, many promoted pieces) never reads past
// a table.
constexpr int clamp_index(int i, int last) { return std::clamp(i, 0, last); }

}  // namespace eval_tables

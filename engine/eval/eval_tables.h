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

inline constexpr std::array<int, 7> doubledPenalty = {0,  0,  4, 8,
                                                      17, 22, 25};  // by pawns on the file
inline constexpr std::array<int, 9> isolatedPenalty = {0, 12, 24, 56, 66, 80, 90, 100, 110};
inline constexpr std::array<int, 9> isolatedOpenPenalty = {0, 5, 10, 15, 20, 25, 30, 35, 40};
inline constexpr std::array<int, 4> backwardPenalty = {0, 10, 12, 20};

// Too few mobile pawns in a crowded pawn structure, [mobile pawns][pawns on
// the board - 8]; a full board of 16 pawns uses the 15-pawn column.
inline constexpr std::array<std::array<int, 8>, 4> mobilePenalty = {{
    {8, 16, 22, 28, 32, 36, 38, 40},
    {6, 12, 16, 20, 22, 24, 25, 26},
    {4, 8, 10, 12, 13, 14, 14, 15},
    {2, 4, 5, 6, 6, 7, 7, 7},
}};

// Base exposure of a king by its square (White's orientation).
inline constexpr std::array<int, 64> kingShelterBase = {
    3,  0,  1,  5,  3,  2,  0,  2,   //
    5,  4,  5,  7,  7,  5,  4,  5,   //
    8,  8,  8,  9,  9,  8,  8,  8,   //
    10, 10, 10, 10, 10, 10, 10, 10,  //
    11, 11, 11, 11, 11, 11, 11, 11,  //
    12, 12, 12, 12, 12, 12, 12, 12,  //
    13, 13, 13, 13, 13, 13, 13, 13,  //
    14, 14, 14, 14, 14, 14, 14, 14,
};

// Knight outposts against a king on the queen side (White's orientation).
inline constexpr std::array<int, 64> knightOutpost = {
    0, 0,  0,  0,  0,  0, 0, 0,  //
    0, 0,  0,  0,  0,  0, 0, 0,  //
    0, 0,  0,  0,  0,  0, 0, 0,  //
    0, 0,  0,  0,  0,  0, 0, 0,  //
    3, 7,  14, 12, 10, 7, 0, 0,  //
    3, 11, 15, 15, 12, 8, 0, 0,  //
    0, 0,  9,  9,  7,  3, 0, 0,  //
    0, 0,  0,  0,  0,  0, 0, 0,
};

// By the opponent's piece units >> 1.
inline constexpr std::array<int, 16> bishopPair = {30, 20, 25, 22, 19, 16, 14, 13,
                                                   12, 11, 10, 9,  8,  7,  6,  5};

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

// [outside-passer code][opponent's units >> 1, from 10 on the same].
inline constexpr std::array<std::array<int, 11>, 6> outsidePasserBonus = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {42, 30, 26, 23, 20, 17, 14, 12, 10, 9, 8},
    {72, 38, 34, 30, 27, 24, 21, 18, 15, 12, 10},
    {130, 80, 72, 56, 46, 40, 36, 33, 25, 21, 19},
    {90, 50, 45, 40, 36, 32, 28, 24, 20, 16, 12},
    {160, 82, 74, 66, 60, 54, 48, 42, 36, 28, 22},
}};

// By the moves an unstoppable pawn still needs.
inline constexpr std::array<int, 8> runnerBonus = {800, 780, 760, 740, 730, 720, 710, 700};

// [support index 0..39][ranks to promotion 0..7]. Every column rises with
// the support index.
inline constexpr std::array<std::array<int, 8>, 40> passedPawnBonus = {{
    {0, 30, 23, 18, 14, 12, 10, 0},   {0, 34, 25, 19, 14, 12, 10, 0},
    {0, 38, 27, 20, 15, 12, 10, 0},   {0, 42, 29, 21, 16, 13, 10, 0},
    {0, 46, 31, 22, 17, 13, 11, 0},   {0, 50, 33, 23, 17, 13, 11, 0},
    {0, 54, 35, 24, 18, 14, 11, 0},   {0, 58, 37, 25, 19, 14, 11, 0},
    {0, 62, 39, 26, 19, 14, 12, 0},   {0, 68, 41, 27, 20, 14, 12, 0},
    {0, 74, 44, 28, 21, 15, 12, 0},   {0, 80, 47, 29, 22, 15, 13, 0},
    {0, 86, 50, 30, 23, 16, 13, 0},   {0, 92, 53, 31, 23, 16, 13, 0},
    {0, 98, 56, 32, 24, 17, 14, 0},   {0, 101, 59, 33, 25, 17, 14, 0},
    {0, 104, 61, 34, 26, 18, 15, 0},  {0, 110, 64, 36, 27, 18, 15, 0},
    {0, 116, 68, 37, 28, 19, 16, 0},  {0, 122, 72, 39, 29, 19, 16, 0},
    {0, 128, 76, 40, 30, 20, 17, 0},  {0, 134, 80, 42, 31, 20, 17, 0},
    {0, 140, 84, 43, 32, 21, 18, 0},  {0, 146, 88, 45, 33, 21, 18, 0},
    {0, 154, 94, 47, 34, 22, 19, 0},  {0, 162, 100, 49, 36, 23, 20, 0},
    {0, 170, 106, 51, 37, 24, 21, 0}, {0, 178, 112, 53, 38, 25, 22, 0},
    {0, 186, 118, 55, 40, 26, 23, 0}, {0, 194, 124, 57, 41, 27, 24, 0},
    {0, 202, 130, 59, 42, 28, 25, 0}, {0, 210, 136, 61, 43, 29, 26, 0},
    {0, 218, 142, 64, 45, 30, 27, 0}, {0, 226, 148, 67, 47, 31, 28, 0},
    {0, 234, 154, 70, 49, 32, 29, 0}, {0, 242, 160, 73, 51, 33, 30, 0},
    {0, 250, 166, 76, 53, 34, 31, 0}, {0, 252, 172, 79, 55, 35, 32, 0},
    {0, 254, 178, 82, 57, 36, 33, 0}, {0, 255, 184, 85, 59, 37, 34, 0},
}};

// Every lookup below clamps its index, so an unusual position (more than
// eight pawns a side after a setup, many promoted pieces) never reads past
// a table.
constexpr int clamp_index(int i, int last) { return std::clamp(i, 0, last); }

}  // namespace eval_tables

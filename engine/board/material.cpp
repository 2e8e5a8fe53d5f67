/*
 * Values the position as one packed 64-bit sum to which each piece on the board adds one table
 * entry. The table is built first, from the game phase and the two king squares; the entries of
 * the pieces are then added up and the result is stored in the current record. Table and record
 * belong together: a word summed from an older table does not fit the new entries, so every
 * rebuild ends with a fresh sum.
 */
#include "board/material.h"

#include <algorithm>
#include <cstdlib>

#include "board/position.h"
#include "board/setup.h"

// Indexed by piece key, colour included, then by square. Adding an entry puts a piece down and
// subtracting the same entry takes it off exactly, because unsigned arithmetic wraps.
std::array<std::array<Material, 64>, 16> pieceSquareTable;

namespace {

// Base tables in White's orientation, written rank 8 first as on a diagram;
// entry [sq ^ 56] belongs to square sq.
using Table = std::array<int, 64>;

// d2 and e2 hold -8 while d4 and e4 hold 12, so a centre pawn gains 20 by its double step. The
// first and last rows are filler, as no pawn stands there.
constexpr Table PAWN_TABLE = {0,  0,  0,  0,  0,  0,  0,  0,   //
                              21, 22, 23, 24, 24, 23, 22, 21,  //
                              14, 14, 16, 16, 16, 14, 14, 14,  //
                              2,  2,  7,  12, 16, 7,  4,  4,   //
                              2,  2,  6,  12, 12, 6,  2,  2,   //
                              2,  2,  2,  2,  2,  2,  2,  2,   //
                              4,  4,  4,  -8, -8, 4,  4,  4,   //
                              0,  0,  0,  0,  0,  0,  0,  0};
constexpr Table KNIGHT_TABLE = {-20, -10, 3,  5,  5,  3,  -10, -20,  //
                                -15, 5,   7,  7,  7,  7,  5,   -15,  //
                                -5,  7,   9,  9,  9,  9,  7,   -5,   //
                                -5,  7,   10, 10, 10, 10, 7,   -5,   //
                                -5,  4,   7,  7,  7,  7,  4,   -5,   //
                                -5,  5,   5,  5,  5,  5,  5,   -5,   //
                                -5,  0,   3,  3,  3,  3,  0,   -5,   //
                                -20, -7,  -7, -7, -7, -7, -7,  -20};
// b2 and g2 hold 9 against 3 on d2 and e2, which favours a bishop on the long diagonal.
constexpr Table BISHOP_TABLE = {-15, -6, 3,  1,  1,  3,  -6, -15,  //
                                -15, 3,  5,  3,  3,  5,  3,  -15,  //
                                -5,  5,  7,  9,  9,  7,  5,  -5,   //
                                -5,  5,  9,  9,  9,  9,  3,  -5,   //
                                -5,  5,  7,  7,  7,  7,  3,  -5,   //
                                -7,  5,  5,  5,  5,  5,  5,  -7,   //
                                -8,  9,  5,  3,  3,  5,  9,  -8,   //
                                -9,  -6, -5, -5, -5, -5, -6, -9};
constexpr Table ROOK_TABLE = {20, 20, 20, 20, 20, 20, 20, 20,  //
                              20, 20, 20, 20, 20, 20, 20, 20,  //
                              10, 10, 10, 10, 10, 10, 10, 10,  //
                              10, 10, 10, 10, 10, 10, 10, 10,  //
                              10, 10, 10, 10, 10, 10, 10, 10,  //
                              10, 10, 10, 10, 10, 10, 10, 10,  //
                              10, 10, 10, 10, 10, 10, 10, 10,  //
                              12, 12, 12, 14, 14, 14, 12, 12};
constexpr Table QUEEN_TABLE = {5, 7, 8, 8, 8, 8, 7, 5,  //
                               7, 8, 9, 9, 9, 9, 8, 7,  //
                               8, 9, 9, 9, 9, 9, 9, 8,  //
                               9, 9, 9, 9, 9, 9, 9, 9,  //
                               9, 9, 9, 9, 9, 9, 9, 9,  //
                               8, 9, 9, 9, 9, 9, 9, 8,  //
                               7, 8, 9, 9, 9, 9, 8, 7,  //
                               5, 7, 8, 9, 9, 8, 7, 5};
// Top and bottom halves mirror each other, so both sides read the same value. The centre is worth
// 30 and a corner -10 in every phase.
constexpr Table KING_TABLE = {-10, 10, 20, 20, 20, 20, 10, -10,  //
                              10,  20, 25, 25, 25, 25, 20, 10,   //
                              20,  25, 30, 30, 30, 30, 25, 20,   //
                              20,  25, 30, 30, 30, 30, 25, 20,   //
                              20,  25, 30, 30, 30, 30, 25, 20,   //
                              20,  25, 30, 30, 30, 30, 25, 20,   //
                              10,  20, 25, 25, 25, 25, 20, 10,   //
                              -10, 10, 20, 20, 20, 20, 10, -10};

// White's view of square sq in a diagram-ordered table.
constexpr int white_entry(const Table &t, Square sq) { return t[sq ^ 56]; }
// Black uses the vertically mirrored square, which is sq itself in diagram order.
constexpr int black_entry(const Table &t, Square sq) { return t[sq]; }

// Indexed by piece type, which runs P, N, K, a gap, R, B, Q from 1 on. Kings weigh nothing, so
// they do not shift the phase.
constexpr std::array<int, 8> PHASE_WEIGHT = {0, 1, 3, 0, 0, 5, 3, 9};

// Number of king steps between the squares: a1 to c4 is 2 files and 3 ranks, so 3.
int king_distance(Square a, Square b) {
    return std::max(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b)));
}
// Zero once the squares share a file or a rank, however far apart: e1 to e8 gives 0.
int line_distance(Square a, Square b) {
    return std::min(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b)));
}

// A signed score plus unsigned upper fields, as the 64-bit entry the sum expects.
constexpr Material entry(Material fields, int score) { return fields + Material(int64_t(score)); }

// Pawns and kings are entered without units, so a side that has nothing else reads 0 in its field.
constexpr Material units(int side, int n) {
    return Material(n) << (side ? BLACK_UNITS_SHIFT : WHITE_UNITS_SHIFT);
}

}  // namespace

int game_phase() {
    int total = 0;
    for (int i = 0; i < 32; ++i) {
        uint32_t sq = position.pieceSquare[i];
        // A slot whose piece is off the board holds 64 or more and must not be used as an index.
        if (sq < 64)
            total += PHASE_WEIGHT[position.board[sq] & SQ_TYPE];
    }
    // The full set weighs 78, so 12 - 15 = -3 is clamped to 0. Bare kings give 12, clamped to 10;
    // the phase leaves 10 once the total reaches 15.
    return std::clamp(12 - total / 5, 0, 10);
}

// The order of the additions does not matter modulo 2^64: a Black pawn worth -97 wraps, yet 32767
// plus it is 32670 with the upper fields intact.
Material compute_material() {
    Material sum = MATERIAL_BASE;
    for (int i = 0; i < 32; ++i) {
        uint32_t sq = position.pieceSquare[i];
        if (sq < 64)
            sum += pieceSquareTable[position.board[sq] & SQ_KEY][sq];
    }
    return sum;
}

void build_piece_square_table() {
    const int phase = game_phase();
    const Square wK = king_square(WHITE), bK = king_square(BLACK);
    // Setup may call this before both kings are known; distances then use a1.
    const Square whiteKing = wK < 64 ? wK : 0, blackKing = bK < 64 ? bK : 0;
    auto &t = pieceSquareTable;
    // Keys that name no piece keep these zeros and add nothing to a sum.
    for (auto &row : t)
        row.fill(0);
    for (Square s = 0; s < 64; ++s) {
        const int r = rank_of(s);
        // Pawns gain by advancing only from phase 4 on. On rank 7 (r = 6) in phase 10 the bonus is
        // 6 * 7 / 4 = 10.
        const int whiteAdvance = phase > 3 ? (r * (phase - 3)) >> 2 : 0;
        const int blackAdvance = phase > 3 ? ((7 - r) * (phase - 3)) >> 2 : 0;
        // A White pawn on e4 before phase 4 scores 85 + 12 = 97, and its mirror image on e5 scores
        // -97.
        t[W_PAWN][s] = entry(r == 6 ? Material(1) << WHITE_RANK7_SHIFT : 0,
                             85 + white_entry(PAWN_TABLE, s) + whiteAdvance);
        t[B_PAWN][s] = entry(r == 1 ? Material(1) << BLACK_RANK2_SHIFT : 0,
                             -85 - black_entry(PAWN_TABLE, s) - blackAdvance);
        // Each step away from the enemy king costs a point, here and for the queen, so the entries
        // go stale when that king moves.
        t[W_KNIGHT][s] = entry(units(WHITE, 3),
                               320 + white_entry(KNIGHT_TABLE, s) - king_distance(s, blackKing));
        t[B_KNIGHT][s] = entry(units(BLACK, 3),
                               -320 - black_entry(KNIGHT_TABLE, s) + king_distance(s, whiteKing));
        t[W_BISHOP][s] = entry(units(WHITE, 3), 340 + white_entry(BISHOP_TABLE, s));
        t[B_BISHOP][s] = entry(units(BLACK, 3), -340 - black_entry(BISHOP_TABLE, s));
        t[W_ROOK][s] =
            entry(units(WHITE, 5), 500 + white_entry(ROOK_TABLE, s) - line_distance(s, blackKing));
        t[B_ROOK][s] =
            entry(units(BLACK, 5), -500 - black_entry(ROOK_TABLE, s) + line_distance(s, whiteKing));
        t[W_QUEEN][s] =
            entry(units(WHITE, 9), 920 + white_entry(QUEEN_TABLE, s) - king_distance(s, blackKing));
        t[B_QUEEN][s] = entry(units(BLACK, 9),
                              -920 - black_entry(QUEEN_TABLE, s) + king_distance(s, whiteKing));
        t[W_KING][s] = entry(0, 10000 + white_entry(KING_TABLE, s));
        t[B_KING][s] = entry(0, -10000 - black_entry(KING_TABLE, s));
    }
    // Must follow the loop, since the sum reads the finished table. The optional hook runs last,
    // when table and word agree again.
    current_record().material = compute_material();
    if (rootHooks.resetLastPositional)
        rootHooks.resetLastPositional();
}

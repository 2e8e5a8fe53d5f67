#include "board/material.h"

#include <algorithm>
#include <cstdlib>

#include "board/position.h"
#include "board/setup.h"

// Indexed by piece key, colour included, then by square. Adding an entry puts a piece down and
// subtracting the same entry takes it off exactly, because unsigned arithmetic wraps.
std::array<std::array<Material, 64>, 16> pieceSquareTable;

namespace {

// Indexed by piece type, which runs P, N, K, a gap, R, B, Q from 1 on. Kings weigh nothing, so
// they do not shift the phase.
constexpr std::array<int, 8> PHASE_WEIGHT = {0, 1, 3, 0, 0, 5, 3, 9};

constexpr int kKingValue = 10000;

// The opening number at phase 0, the endgame number at phase 10, a straight
// line between. Black's entries negate White's, so a position and its
// colour mirror keep exactly opposite scores.
constexpr int blend(int opening, int endgame, int phase) {
    return (opening * (kLastPhase - phase) + endgame * phase) / kLastPhase;
}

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

int game_phase(const Position &p) {
    int total = 0;
    for (int i = 0; i < 32; ++i) {
        uint32_t sq = p.pieceSquare[i];
        if (sq < NO_SQUARE)
            total += PHASE_WEIGHT[p.board[sq] & SQ_TYPE];
    }
    return std::clamp(12 - total / 5, 0, kLastPhase);
}

Material compute_material(const Position &p) {
    Material sum = MATERIAL_BASE;
    for (int i = 0; i < 32; ++i) {
        uint32_t sq = p.pieceSquare[i];
        if (sq < NO_SQUARE)
            sum += pieceSquareTable[p.board[sq] & SQ_KEY][sq];
    }
    return sum;
}

void build_piece_square_table(Position &root) {
    const int phase = game_phase(root);
    const Square wK = king_square(root, WHITE), bK = king_square(root, BLACK);
    // Setup may call this before both kings are known; distances then use a1.
    const Square whiteKing = wK < NO_SQUARE ? wK : 0, blackKing = bK < NO_SQUARE ? bK : 0;
    const PieceSquareWeights &w = pieceSquareWeights;
    // White's value of a piece of type p on square s (its diagram entry is
    // s ^ 56; Black's piece on s reads the mirrored entry s itself), the
    // opening and endgame numbers blended by the root's phase.
    auto value = [&](int p, Square s) {
        const int base =
            p < PST_VALUED_PIECES ? blend(w.openingValue[p], w.endgameValue[p], phase) : kKingValue;
        return base + blend(w.opening[p][s], w.endgame[p][s], phase);
    };
    auto &t = pieceSquareTable;
    for (auto &row : t)
        row.fill(0);
    for (Square s = 0; s < 64; ++s) {
        const Square m = s ^ 56;
        const int r = rank_of(s);
        const int whiteAdvance = phase > 3 ? (r * (phase - 3)) >> 2 : 0;
        const int blackAdvance = phase > 3 ? ((7 - r) * (phase - 3)) >> 2 : 0;
        t[W_PAWN][s] =
            entry(r == 6 ? Material(1) << WHITE_RANK7_SHIFT : 0, value(PST_PAWN, m) + whiteAdvance);
        t[B_PAWN][s] = entry(r == 1 ? Material(1) << BLACK_RANK2_SHIFT : 0,
                             -value(PST_PAWN, s) - blackAdvance);
        t[W_KNIGHT][s] = entry(units(WHITE, 3), value(PST_KNIGHT, m) - king_distance(s, blackKing));
        t[B_KNIGHT][s] =
            entry(units(BLACK, 3), -value(PST_KNIGHT, s) + king_distance(s, whiteKing));
        t[W_BISHOP][s] = entry(units(WHITE, 3), value(PST_BISHOP, m));
        t[B_BISHOP][s] = entry(units(BLACK, 3), -value(PST_BISHOP, s));
        t[W_ROOK][s] = entry(units(WHITE, 5), value(PST_ROOK, m) - line_distance(s, blackKing));
        t[B_ROOK][s] = entry(units(BLACK, 5), -value(PST_ROOK, s) + line_distance(s, whiteKing));
        t[W_QUEEN][s] = entry(units(WHITE, 9), value(PST_QUEEN, m) - king_distance(s, blackKing));
        t[B_QUEEN][s] = entry(units(BLACK, 9), -value(PST_QUEEN, s) + king_distance(s, whiteKing));
        t[W_KING][s] = entry(0, value(PST_KING, m));
        t[B_KING][s] = entry(0, -value(PST_KING, s));
    }
    current_record(root).material = compute_material(root);
    if (rootHooks.resetLastPositional)
        rootHooks.resetLastPositional();
}

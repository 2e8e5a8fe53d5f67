#pragma once
// Shared vocabulary of the evaluation's source files: the per-call context
// and small helpers over the board's attack map and piece sets.
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "base/bits.h"
#include "board/material.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/types.h"
#include "eval/pawn_hash.h"

namespace eval_detail {

// Halves, quarters, ... a White-view score rounding towards zero, so that a
// White advantage and the same Black advantage shrink by the same amount
// and a position and its colour mirror keep exactly opposite scores.
constexpr int shrink(int x, int n) { return x >= 0 ? x >> n : -((-x) >> n); }

constexpr int distance(Square a, Square b) {
    int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(rank_of(a) - rank_of(b));
    return df > dr ? df : dr;
}

// Rank counted from the side's own first rank.
constexpr int relative_rank(int side, Square sq) { return side ? 7 - rank_of(sq) : rank_of(sq); }
constexpr int forward(int side) { return side ? -8 : 8; }
// passMask / rearSpan direction index of a side's pawns.
constexpr int ahead(int side) { return side ? 0 : 1; }
constexpr bool is_dark(Square sq) { return ((rank_of(sq) + file_of(sq)) & 1) == 0; }
constexpr PieceKey key_of(int side, PieceType type) { return type | (side ? 8u : 0u); }

inline uint32_t pieces_of(const Position &pos, int side, PieceType type) {
    return pos.pieceSet[key_of(side, type)];
}
inline uint32_t half(uint32_t set, int side) { return set & side_half(side); }
inline bool holds_pawn(const Position &pos, Square sq) {
    return (pos.board[sq] & SQ_OCCUPIED) && (pos.board[sq] & SQ_TYPE) == PAWN;
}
inline bool occupied(const Position &pos, Square sq) { return (pos.board[sq] & SQ_OCCUPIED) != 0; }
inline bool holds(const Position &pos, Square sq, int side, PieceType type) {
    SquareWord w = pos.board[sq];
    return (w & SQ_OCCUPIED) && (w & SQ_KEY) == key_of(side, type);
}
inline bool holds_side(const Position &pos, Square sq, int side) {
    SquareWord w = pos.board[sq];
    return (w & SQ_OCCUPIED) && colour_of(w) == side;
}

// Square set (bit n = square n) of the pieces whose indexes are in `set`.
inline uint64_t squares_of(const Position &pos, uint32_t set) {
    uint64_t bb = 0;
    while (set) {
        int i = std::countr_zero(set);
        set &= set - 1;
        bb |= uint64_t(1) << pos.pieceSquare[i];
    }
    return bb;
}

// Everything the terms of one evaluation share.
struct EvalContext {
    const Position &pos;  // the board evaluated (its current record is rec)
    const PlyRecord &rec;
    const PawnEntry &pawns;
    int toMove;    // 0 White, 1 Black
    int units[2];  // piece units per side
    int totalUnits;
    uint64_t pawnSquares[2];
    Square king[2];
    // Draw dampings the terms raise: [0] shrinks a White advantage, [1] a
    // Black one; capped at 64 (no advantage left) when applied.
    int32_t damping[2];

    int units_half(int side) const { return units[side] >> 1; }
    uint32_t attackers(Square sq) const { return rec.attacks[sq]; }
    uint32_t attackers(Square sq, int side) const { return rec.attacks[sq] & side_half(side); }
    bool attacked_by(Square sq, int side) const { return attackers(sq, side) != 0; }
    int pawn_attackers(Square sq, int side) const {
        return bit_count(rec.attacks[sq] & pieces_of(pos, side, PAWN));
    }
};

// Terms computed in separate files; each returns its contribution, White's view.
int king_safety(const EvalContext &ctx);
int king_zone(const EvalContext &ctx);
int passed_pawn_path_control(const EvalContext &ctx);
int piece_terms(const EvalContext &ctx);
int trapped_bishops(const EvalContext &ctx);
int hanging_pieces(const EvalContext &ctx);
int mobility(const EvalContext &ctx);

}  // namespace eval_detail

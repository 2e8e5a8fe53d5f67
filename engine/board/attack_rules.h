#pragma once
// The attack rules of every piece as inline code, shared by the attack map
// builder and make_move (which calls them for a handful of pieces per move
// and cannot afford an indirect call each time).
#include <cstdint>

#include "board/step_tables.h"
#include "board/types.h"

namespace attack_rules {

// Marks every square of one ray up to and including the first occupied one
// or the first one carrying an edge bit in STOP.
template <int STEP, SquareWord STOP>
inline void ray(uint32_t *attacks, const SquareWord *board, Square square, uint32_t bit) {
    do {
        square += STEP;
        attacks[square] |= bit;
    } while (!(board[square] & (SQ_OCCUPIED | STOP)));
}

inline void orthogonal(uint32_t *attacks, const SquareWord *board, Square square, uint32_t bit) {
    const int file = file_of(square), rank = rank_of(square);
    if (file < 7)
        ray<1, SQ_EDGE_FILE>(attacks, board, square, bit);
    if (file > 0)
        ray<-1, SQ_EDGE_FILE>(attacks, board, square, bit);
    if (rank < 7)
        ray<8, SQ_EDGE_RANK>(attacks, board, square, bit);
    if (rank > 0)
        ray<-8, SQ_EDGE_RANK>(attacks, board, square, bit);
}

inline void diagonal(uint32_t *attacks, const SquareWord *board, Square square, uint32_t bit) {
    const int file = file_of(square), rank = rank_of(square);
    if (file < 7 && rank < 7)
        ray<9, SQ_EDGE>(attacks, board, square, bit);
    if (file < 7 && rank > 0)
        ray<-7, SQ_EDGE>(attacks, board, square, bit);
    if (file > 0 && rank < 7)
        ray<7, SQ_EDGE>(attacks, board, square, bit);
    if (file > 0 && rank > 0)
        ray<-9, SQ_EDGE>(attacks, board, square, bit);
}

inline void steps(uint32_t *attacks, const StepList &list, Square square, uint32_t bit) {
    const StepList::Targets &targets = list.targets[square];
    for (int n = 0; n < list.count[square]; ++n)
        attacks[targets[n]] |= bit;
}

// ORs the attacks of a piece with key `key` on `square`; false when the key
// holds no piece.
[[gnu::always_inline]] inline bool add(uint32_t *attacks, const SquareWord *board, PieceKey key,
                                       Square square, uint32_t bit) {
    switch (key) {
    case W_PAWN:
        if (square < 56) {
            if (file_of(square) > 0)
                attacks[square + 7] |= bit;
            if (file_of(square) < 7)
                attacks[square + 9] |= bit;
        }
        return true;
    case B_PAWN:
        if (square >= 8) {
            if (file_of(square) > 0)
                attacks[square - 9] |= bit;
            if (file_of(square) < 7)
                attacks[square - 7] |= bit;
        }
        return true;
    case W_KNIGHT:
    case B_KNIGHT: steps(attacks, knightSteps, square, bit); return true;
    case W_KING:
    case B_KING: steps(attacks, kingSteps, square, bit); return true;
    case W_ROOK:
    case B_ROOK: orthogonal(attacks, board, square, bit); return true;
    case W_BISHOP:
    case B_BISHOP: diagonal(attacks, board, square, bit); return true;
    case W_QUEEN:
    case B_QUEEN:
        orthogonal(attacks, board, square, bit);
        diagonal(attacks, board, square, bit);
        return true;
    default: return false;
    }
}

}  // namespace attack_rules

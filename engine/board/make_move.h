#pragma once
// Making and unmaking moves on a position. Neither allocates nor
// touches the whole board: the attack map is patched from the previous
// record for the pieces whose attacks the move changes.
#include "board/position.h"
#include "board/types.h"

// Plays a pseudo-legal move for the side to move; the own king may be left
// attacked (see own_king_attacked()).
void make_move(Position &p, Move move);

// Takes back the move of the current record. Strictly last in, first out.
void unmake_move(Position &p);

// After make_move: whether the side that just moved left its king attacked.
inline bool own_king_attacked(const Position &p) {
    const PlyRecord &N = current_record(p);
    return N.sideToMove == WHITE ? (N.attacks[p.pieceSquare[16]] & WHITE_HALF) != 0
                                 : (N.attacks[p.pieceSquare[0]] & BLACK_HALF) != 0;
}

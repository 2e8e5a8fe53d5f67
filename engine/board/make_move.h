#pragma once
// Making and unmaking moves on the global position. Neither allocates nor
// touches the whole board: the attack map is patched from the previous
// record for the pieces whose attacks the move changes.
#include "board/types.h"

// Plays a pseudo-legal move for the side to move; the own king may be left
// attacked (see own_king_attacked()).
void make_move(Move move);

// Takes back the move of the current record. Strictly last in, first out.
void unmake_move();

// After make_move: whether the side that just moved left its king attacked.
bool own_king_attacked();

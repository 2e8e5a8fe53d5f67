#pragma once
// Position helpers shared by the engine's test programs. They use no test
// framework, so the fuzz programs share them too.
#include <string>
#include <vector>

#include "board/types.h"

// Keys and static tables, built once per test program.
void init_board_once();

// The colour mirror: ranks flipped, colours, side to move, castling rights
// and the en-passant square exchanged; the clocks, when given, kept as
// they are.
std::string mirror_fen(const std::string &fen);

// The legal moves of the current position.
std::vector<Move> legal_moves();

// The coordinate text of a move ("e2e4", "e7e8q").
std::string coordinates(Move m);

// The legal move of the current position with this coordinate text, 0 if none.
Move find_move(const std::string &text);

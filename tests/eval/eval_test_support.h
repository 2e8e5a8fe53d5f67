#pragma once
// Shared fixtures of the evaluation tests.
#include <string>
#include <vector>

#include "board/types.h"

// Keys and tables, built once per test program.
void init_eval_tests();

// Sets a position up (as a new game root, legal moves listed) and fails the
// calling test when the text is rejected.
void setup_or_fail(const std::string &fen);

// The colour mirror: ranks flipped, colours, side to move, castling rights
// and en passant exchanged.
std::string mirror_fen(const std::string &fen);

// FEN of the current position (board, side, castling, en passant).
std::string current_fen();

std::vector<Move> legal_moves();

// Plays a move given in coordinates ("e2e4") as the game flow does: make
// it and re-root. Fails the calling test when it is not legal.
void play(const std::string &coordinates);

// The static evaluation of the current position with a full window.
int evaluate_current();

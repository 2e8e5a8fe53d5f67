#pragma once
// Shared fixtures of the board tests.
#include <cstdint>
#include <string>
#include <vector>

#include "board/perft.h"
#include "board/types.h"

// Keys and tables, built once per test program.
void init_board_once();

// Sets a position up and fails the calling test when it is rejected.
void setup_or_fail(const std::string &fen);

// setup_position with everything it sends to the interface captured.
struct SetupOutcome {
    int result;
    std::string output;
};
SetupOutcome setup_captured(const std::string &text);

// The colour-mirrored FEN: ranks flipped, colours and side to move swapped.
std::string mirror_fen(const std::string &fen);

// The legal moves of the current position.
std::vector<Move> legal_moves();

// The coordinate text of a move ("e2e4", "e7e8q").
std::string coordinates(Move m);

// The move of the current position with this coordinate text (0 if none).
Move find_move(const std::string &text);

#pragma once
// Moves as text: coordinate notation for the interface and the log, and
// standard algebraic notation (SAN) for output and input. All of them work
// on the global position.
#include "board/types.h"

inline constexpr int MOVE_TEXT_SIZE = 16;  // enough for any text written below

// 'P','N','K','R','B','Q' for White keys, lower case for Black, ' ' otherwise.
char piece_letter(PieceKey key);

// e2e4, e7e8=Q, or the name of a marker value ("null", "none", "rep3", ...).
// Returns the length written; buffer needs MOVE_TEXT_SIZE bytes.
int sprint_move_string(char *buffer, Move move);

// SAN of a move of the current position (no check signs). Returns the length.
int print_san(char *buffer, Move move);

// Reads one SAN move from *text and advances *text past it. Returns a legal
// move of the current position, NULL_MOVE/NONE_MOVE for "null"/"none", or 0
// (with a message, except at ';' or a blank).
Move parse_san(const char **text);

// As parse_san, without any message: for callers that say themselves, once,
// what they could not read.
Move parse_san_quietly(const char **text);

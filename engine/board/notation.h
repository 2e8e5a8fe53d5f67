#pragma once
// Moves as text: coordinate notation for the interface and the log, and
// standard algebraic notation (SAN) for output and input. All of them work
// on the game's position (the main thread's: thinking output, input, book).
#include "board/types.h"

inline constexpr int MOVE_TEXT_SIZE = 16;  // enough for any text written below

// 'P','N','K','R','B','Q' for White keys, lower case for Black, ' ' otherwise.
char piece_letter(PieceKey key);

// Whether two characters name a square ("e", "4").
constexpr bool on_board(char file, char rank) {
    return file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8';
}
constexpr Square square_at(char file, char rank) { return Square((file - 'a') + 8 * (rank - '1')); }

// Writes the square's two characters ("e4", no terminating 0); returns 2.
int write_square(char *out, Square sq);

// The promotion type of a move that promotes nothing.
inline constexpr PieceType NO_PROMOTION = 0;

// The piece a promotion letter names (n, b, r, q, either case), or
// NO_PROMOTION for any other character.
PieceType promotion_type(char letter);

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

#pragma once
// Legal moves, the root move list and quick plausibility tests.
#include <array>
#include <cstdint>

#include "board/types.h"

struct Position;

inline constexpr int MAX_ROOT_MOVES = 256;  // more than any position's legal moves

// Lists the legal moves of p's current position. fillRoot (p is then the
// game's position) rebuilds the moves the root filter keeps (gameRoot,
// setup.h); out, when given, receives every legal move followed by 0 and
// must hold MAX_ROOT_MOVES entries. Returns the number of legal moves.
int list_legal_moves(Position &p, int fillRoot, Move *out);

// Whether a move taken from elsewhere (hash table, text) fits the position.
// It does not check push distances or king safety, except that a castling
// move must pass every test the generator lists castling under.
int is_pseudo_legal(const Position &p, Move move);

// The narrower test applied to killer moves: a quiet non-pawn-push move of
// the side to move onto an empty square the piece attacks; never castling.
int is_plausible_quiet(const Position &p, Move move);

// The legal move of the current position that `move` names (its squares,
// promotion and kind, MOVE_COMPARE's bits), or 0 when it names none: how a
// move taken from elsewhere (a table, a hint, a reply) is checked and given
// its full flags.
Move find_legal_move(Position &p, Move move);

// Sends "Path: ..." with the moves of the ply stack.
void print_path(const Position &p);

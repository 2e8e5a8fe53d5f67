#pragma once
// Pseudo-legal move generators for the side to move of a position's current
// record.
// They append plain move words to moveBuffer from next_record().moveListStart
// on and leave that field just behind the last move. Before the first
// generator of a ply the caller sets
//   next_record(p).moveListStart = current_record(p).moveListStart.
// Moves may leave the own king attacked; the caller tests after making them.

struct Position;

// Captures, promotions by pushing, en passant. With allPromotions every
// promotion comes as queen, rook, bishop, knight; otherwise the queen only.
void generate_captures(Position &p, int allPromotions);

// Non-promoting pawn pushes, piece moves to empty squares, castling.
void generate_quiet_moves(Position &p);

// All ways out of check (the current record's checkers must be non-zero).
// Within each target square the pawn moves come before the other pieces.
void generate_evasions(Position &p);

// All pseudo-legal moves of the current position, starting the list itself:
// evasions when in check, else captures (every promotion) then quiet moves.
void generate_all_moves(Position &p);

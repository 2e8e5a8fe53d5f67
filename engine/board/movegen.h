#pragma once
// Pseudo-legal move generators for the side to move of the current record.
// They append plain move words to moveBuffer from next_record().moveListStart
// on and leave that field just behind the last move. Before the first
// generator of a ply the caller sets
//   next_record().moveListStart = current_record().moveListStart.
// Moves may leave the own king attacked; the caller tests after making them.

// Captures, promotions by pushing, en passant. With allPromotions every
// promotion comes as queen, rook, bishop, knight; otherwise the queen only.
void generate_captures(int allPromotions);

// Non-promoting pawn pushes, piece moves to empty squares, castling.
void generate_quiet_moves();

// All ways out of check (the current record's checkers must be non-zero).
// Within each target square the pawn moves come before the other pieces.
void generate_evasions();

// All pseudo-legal moves of the current position, starting the list itself:
// evasions when in check, else captures (every promotion) then quiet moves.
void generate_all_moves();

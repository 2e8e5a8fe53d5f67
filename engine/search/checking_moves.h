#pragma once

// Appends the checking moves of the side to move of the position's current
// record to its move list: slider moves onto the open lines to the enemy king,
// discovered checks by a piece standing in front of an own slider, and
// one-step pawn pushes. Only checks that look safe (or that a battery
// supports) are generated; knight checks and plain king moves are not.
// Every move carries the gives-check mark.
struct Position;
void generate_checks(Position &pos);

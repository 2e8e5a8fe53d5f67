#pragma once
// The attack map of a ply record built from the board alone (setup); moves
// patch it from the previous record instead (make_move.cpp), with the same
// per-piece rules (attack_rules.h).

struct Position;

// Clears and rebuilds the attack map of p's current record from its board.
void build_attack_map(Position &p);

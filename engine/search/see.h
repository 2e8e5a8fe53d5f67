#pragma once

#include "board/types.h"

// Static exchange evaluation: the material (in pawn units) the side of the
// piece on `from` can expect from moving it to `to` when both sides then
// recapture with their least valuable attackers while it pays. Works on the
// attack map of the position's current ply record; pins and checks are
// ignored.
struct Position;
int see(const Position &pos, Square from, Square to);

#pragma once

#include "board/types.h"

// Static exchange evaluation: the material (in pawn units) the side of the
// piece on `from` can expect from moving it to `to` when both sides then
// recapture with their least valuable attackers while it pays. Works on the
// attack map of the current ply record; pins and checks are ignored.
int see(Square from, Square to);

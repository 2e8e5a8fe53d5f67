#pragma once
// Endgame knowledge for reduced material (total piece units 18 or less):
// drawish material raises the draw dampings, a lone king is driven to the
// edge, kings are drawn towards the action, and rook-pawn, blocked-pawn and
// rook-against-rook endings are recognised.
#include "eval/eval_internal.h"

namespace eval_detail {

// Returns the adjustment of the score, White's view; raises the dampings.
int endgameBlock(EvalContext &ctx);

// The damping a side X earns towards a draw when all its pawns stand on one
// rook file (t: the other side is to move).
int rookPawnDraw(const EvalContext &ctx, int side);

}  // namespace eval_detail

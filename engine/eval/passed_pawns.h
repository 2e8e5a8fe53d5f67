#pragma once
// Passed pawns: races of unstoppable pawns, the outside-passer term, the
// bonus of each passer and the control of its path. Each returns its
// contribution to the score, White's view, and may raise the dampings.
#include "eval/eval_internal.h"

namespace eval_detail {

int passedPawnBlock(EvalContext &ctx);

// For X's runner on `runner` (`d` moves from promotion) against the other
// side's passed pawn on `other`, when X queens one move ahead: the value of
// X's promotion, small unless the new queen wins the race outright.
int queeningRace(const EvalContext &ctx, Square runner, int d, Square other, int side);

}  // namespace eval_detail

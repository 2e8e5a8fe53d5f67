#pragma once

// Quiescence search of the thread's current ply record: stand pat on the static
// evaluation, then captures (and, in its first plies, checks) ordered by
// their exchange value, with delta pruning; a dangerous check is answered
// with a full evasion search. Returns the score from the side to move's
// view. Never touches the transposition table, killers or history.
struct SearchThread;
int quiesce(SearchThread &thread, int alpha, int beta);

// Bonus for a checking move that brings the piece nearer the enemy king.
int check_bonus(int from, int to, int enemyKing);

#pragma once

// Full-width search of the thread's current ply record (a position below the root):
// depth step, quiescence at the horizon, clock and input checks, endgame
// results, transposition cutoffs, null move, futility pruning, singular
// extension of the first move, and principal-variation search over the
// ordered moves. Fail-soft; returns 0 at once when the search is aborted.
// depth is the parent's remaining depth in sixteenths of a ply.
struct Position;
struct SearchThread;
int alpha_beta(SearchThread &t, int alpha, int beta, int depth);

// Whether a quiet move (not yet made) gives check: a direct check by the
// piece from its target square or a discovered check by a slider behind it.
bool move_gives_check(const Position &pos, unsigned move);

// The null move, played in place on the current record: the side to move
// passes. Undone by unmake_null_move before anything else touches the record.
void make_null_move(Position &pos);
void unmake_null_move(Position &pos);

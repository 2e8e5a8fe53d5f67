#pragma once
// The parallel search: helper threads search the main thread's root at the
// same time, each on a copy of the position with memories of its own (the
// evaluation's with its pawn hash, the endgame answers, the heuristics),
// and all of them share the transposition table. What one thread learns
// reaches the others through the table alone; the helpers skip some
// iterations, so that they do not search the same tree in step with the
// main thread. The main thread keeps everything else to itself: the clock
// and the limits, the input, the thinking output and the move it plays.
// With one thread (the default) there are no helpers and the search is the
// main thread's alone, node for node.
#include <cstdint>

#include "core/settings.h"

struct SearchThread;

// Sets the number of threads of the next searches (clamped to
// 1..kMaxSearchThreads; the main thread counts as one). Helpers are started
// or ended at once, or, when a search is running (xboard sends "cores" at
// any time), as soon as it has ended. Returns the number now in force or
// pending: less than asked when the memory for more helpers (a pawn hash
// and the heuristics each, a few megabytes) was not available.
int set_search_threads(int count);

// The number of threads in force (or pending, during a search).
int search_thread_count();

// A new game: every thread forgets its heuristics and its pawn hash, so
// that a game does not depend on the one before.
void clear_thread_memories();

// Called by the main thread once its root is ready, before its first
// iteration: each helper takes a copy of the position and the root moves
// and starts searching.
void start_helpers();

// Called by the main thread when its own search has ended: stops the
// helpers and waits until each has left the search. Nothing any helper
// does outlives this call.
void finish_helpers();

// Nodes searched by all threads in the running (or the last) search.
std::uint64_t searched_nodes();

// Exact endgame answers all threads have had from the library in this run.
std::uint64_t exact_probe_results();

// Whether a helper leaves out this iteration: each helper skips its own
// pattern of iterations (blocks of one to four, at different phases), so
// that at any moment the threads search different depths.
bool helper_skips_iteration(const SearchThread &t, int iteration);

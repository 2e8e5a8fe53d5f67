#pragma once
// Learning from game results. When the interface reports the result, the
// opening of the game is replayed and every book move the engine itself
// played there has the result added to its wins, draws or losses. The
// counters then shape later choices through the move weights (book.h).
// The book file is never rewritten: what is learned lasts for the run.
#include <cstdint>
#include <span>

// engineSide: 0 the engine played White, 1 Black. result: 1 the engine
// won, 0 draw, -1 it lost; any other value is logged and changes nothing.
// nodeHistory: per ply of the game, the nodes of the engine's search at
// that ply (0 where it did not search, e.g. book moves); plies past its end
// count as 0.
//
// The window reaches ten plies past the engine's last search within the
// first 80 plies (at most 80 plies, at most the whole game). Plies count
// from the game's real first mover, so a game set up with Black to move is
// learned correctly. engineMoves, when given: per ply, non-zero where the
// engine itself chose the move; only those moves of the engine's colour are
// learned, so moves the user entered for it (force mode) are not. Without
// it every move of the engine's colour counts. Afterwards the position,
// the game history and the root lists are exactly as before the call.
void book_learn_result(int engineSide, int result, std::span<const int32_t> nodeHistory,
                       std::span<const uint8_t> engineMoves = {});

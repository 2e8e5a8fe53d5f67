#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "board/legal.h"
#include "board/types.h"

// The root moves as the search orders them: moves that were best in an
// iteration at the front, the others by the nodes they took.
struct RootMove {
    Move move;
    int32_t score;
    int32_t nodes;
};

struct RootMoves {
    std::array<RootMove, MAX_ROOT_MOVES> list;  // ends with move 0
    int32_t count;
    int32_t formerBestCount;  // how many former best moves stand at the front
    int32_t previousScore;    // the first move's score when the iteration began
};

// The main thread's (the game's); every helper thread has a copy of its own.
extern RootMoves rootMoves;

// Re-rooting's hook into the search: zeroes the search counters and takes
// the root moves the board kept as a fresh list.
void search_new_root();

// The search's entry point: iterative deepening over the root move list
// (rootMoves, taken at the last new_root) under the current search limits.
// `line` receives the principal variation, 0-terminated (the move to play,
// then the expected reply, ...); it must hold kMaxLineLength moves. The
// optional outputs receive the best score, the nodes searched and the last
// completed iteration.
inline constexpr int kMaxLineLength = 100;
void iterative_search(Move *line, int *score = nullptr, std::uint64_t *nodes = nullptr,
                      int *depth = nullptr);

// A helper thread's search of its copy of the root (search_threads.h): the
// same iterations as the main thread's, without its clock, input or
// thinking output, until the main thread ends the search.
struct SearchThread;
void helper_search(SearchThread &t);

// Searches one of the thread's root moves (made here) with the given
// window; returns 1 when it became the new best move.
int search_root_move(SearchThread &t, int index, int iteration, int alpha, int beta, int bestSoFar);

// Orders the root moves before each iteration: former best moves by score,
// the others by the nodes they took.
void sort_root_moves(RootMoves &rootMoves);

// Builds and sends (or logs) one thinking line.
void report_line(int score, int depth, bool failHigh, bool failLow);

// Keeps only those root moves that are among `moves` (the interface asked
// to search these alone), in the order given. Moves the root list does not
// hold are passed over; when none of them is there the list stays whole.
// Returns the number of root moves left. Lasts until the next re-rooting.
int restrict_root_moves(std::span<const Move> moves);

// Whether the root position can be searched at all: both kings present and
// the side not to move not in check.
bool root_position_searchable();

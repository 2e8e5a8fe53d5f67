#pragma once

#include <cstdint>

#include "board/types.h"

// The search's entry point: iterative deepening over the root move list
// (rootMoves, prepared by new_root) under the current search limits.
// `line` receives the principal variation, 0-terminated (the move to play,
// then the expected reply, ...); it must hold kMaxLineLength moves. The
// optional outputs receive the best score, the nodes searched and the last
// completed iteration.
inline constexpr int kMaxLineLength = 100;
void iterative_search(Move *line, int *score = nullptr, std::uint64_t *nodes = nullptr,
                      int *depth = nullptr);

// Searches one root move (made here) with the given window; returns 1 when
// it became the new best move.
int search_root_move(int index, int iteration, int alpha, int beta, int bestSoFar);

// Orders the root moves before each iteration: former best moves by score,
// the others by the nodes they took.
void sort_root_moves();

// Builds and sends (or logs) one thinking line.
void report_line(int score, int depth, bool failHigh, bool failLow);

// Whether the root position can be searched at all: both kings present and
// the side not to move not in check.
bool root_position_searchable();

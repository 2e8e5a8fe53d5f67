#pragma once

#include <cstdint>

// One slot of the transposition table: the position's key (two words),
// the current result (move word, score/depth word) and a saved copy of the
// previous iteration's result.
struct TTEntry {
    std::uint32_t words[6];
};
static_assert(sizeof(TTEntry) == 24);

// The table: 2^e + 3 entries, so a probe window of three consecutive slots
// can start at the last hashed index without wrapping. Allocated once at
// start-up and kept until the process ends.
extern TTEntry *transpositionTable;
extern std::uint32_t ttEntryCount;

// Allocates the table zero-filled, logging its size first; false when the
// memory is not available.
bool allocate_transposition_table(std::uint32_t entries);

void clear_transposition_table();

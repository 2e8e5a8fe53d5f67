#pragma once

#include <cstddef>

// Storage for the big process-wide tables (transposition table, pawn hash).
// A table's memory is taken from the system once, when the table is sized,
// and every page of it is written at once; clearing writes zeros over it in
// place. So the memory stays the engine's for the whole run: a new game
// searches at full speed from its first node, where memory handed back at
// every clear would be faulted in again page by page.

// Zero-filled block of `bytes`, every page in memory, or null when the
// memory is not available.
void *allocate_large_table(std::size_t bytes);

// Makes every byte of a block from allocate_large_table zero again, keeping
// its memory.
void clear_large_table(void *table, std::size_t bytes);

// Gives a block from allocate_large_table back (a table being resized).
void release_large_table(void *table, std::size_t bytes);

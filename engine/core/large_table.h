#pragma once

#include <cstddef>

// Storage for the big process-wide tables (transposition table, pawn hash).
// The memory comes zero-filled straight from the system, and clearing hands
// the pages back instead of writing zeros over them: clearing a table of a
// gigabyte or more then costs only the pages that were actually used, so a
// new game right after start-up is instant whatever the configured size.

// Zero-filled block of `bytes`, or null when the memory is not available.
void *allocate_large_table(std::size_t bytes);

// Makes every byte of a block from allocate_large_table zero again.
void clear_large_table(void *table, std::size_t bytes);

// Gives a block from allocate_large_table back (a table being resized).
void release_large_table(void *table, std::size_t bytes);

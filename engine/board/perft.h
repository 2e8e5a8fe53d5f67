#pragma once
// Leaf count of the legal move tree from the current position. Every move
// is made and unmade (the last ply is not counted in bulk), so the figure
// exercises generation, make and unmake together.
#include <cstdint>

// All pseudo-legal moves of the current position appended to its list:
// evasions when in check, else captures then quiet moves.
void generate_all_moves();

uint64_t perft(int depth);

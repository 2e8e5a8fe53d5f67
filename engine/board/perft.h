#pragma once
// Leaf count of the legal move tree from the current position. Every move
// is made and unmade (the last ply is not counted in bulk), so the figure
// exercises generation, make and unmake together.
#include <cstdint>

uint64_t perft(int depth);

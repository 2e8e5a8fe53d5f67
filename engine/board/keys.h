#pragma once
// Zobrist keys and the engine's random number generator. The keys are drawn
// from Random32 in a fixed order; book files are keyed by these hashes, so
// neither the seed table nor the draw order may ever change.
#include <array>
#include <cstdint>

#include "board/types.h"

extern std::array<std::array<HashKey, 64>, 16> pieceKeys;  // [piece key][square]
extern HashKey baseKey;
extern std::array<uint32_t, 8> epKeys;       // per en passant file
extern std::array<uint32_t, 16> castleKeys;  // per castleRights >> 12

// Next number of the lagged-Fibonacci generator shared by the keys and the
// opening book's random choices.
uint32_t Random32();

// Restarts Random32 from its seed table (tests only; the engine never does).
void reset_random32();

// Draws all keys in their fixed order. Part of init_keys_and_tables().
void generate_keys();

#pragma once

#include <cstdint>

// Pawn-structure terms of one pawn formation, cached by its pawn key.
struct PawnEntry {
    std::uint32_t keyLow, keyHigh;  // both zero marks an empty slot
    std::uint32_t passed;           // piece indexes of passed pawns: bits 0-15 White, 16-31 Black
    std::uint16_t flags;
    std::int32_t pawnScore;         // White's view
    std::uint8_t shelter[4];        // White king side, White queen side, Black king side, Black queen side
    std::uint8_t pawnFactor;
    std::uint8_t colourCounts[4];
    std::uint8_t pawnFiles[2];      // White, Black
};
static_assert(sizeof(PawnEntry) == 32);

// 2^e entries plus 3 overflow slots for the probe window. Allocated once at
// start-up and kept until the process ends.
extern PawnEntry *pawnHash;
extern std::uint32_t pawnHashSlots;  // allocated slots, the 3 overflow slots included

// Allocates `entries` + 3 slots zero-filled, logging the size first; false
// when the memory is not available.
bool allocate_pawn_hash(std::uint32_t entries);

void clear_pawn_hash();

#pragma once
// The pawn hash: pawn-structure terms of one pawn formation, cached by the
// position's pawn key. Pawn keys tell pawns apart by their piece indexes, so
// an entry's `passed` mask of indexes is valid for every position that
// shares the key.
#include <cstdint>

struct PlyRecord;
struct Position;

struct PawnEntry {
    uint32_t keyLow, keyHigh;  // both zero marks an empty slot
    uint32_t passed;           // piece indexes of passed pawns: bits 0-15 White, 16-31 Black
    uint16_t flags;            // PAWN_FLAG_* and the two outside-passer codes
    int32_t pawnScore;         // White's view
    uint8_t shelter[4];  // White king side, White queen side, Black king side, Black queen side
    uint8_t pawnFactor;  // pawnCountFactor of all pawns on the board
    uint8_t
        colourCounts[4];  // 3 x pawns: Black on dark, Black on light, White on dark, White on light
    uint8_t pawnFiles[2];  // White, Black: bit f set when a pawn stands on file f
};
static_assert(sizeof(PawnEntry) == 32);

inline constexpr uint16_t PAWN_FLAG_WHITE_A_FILE = 1 << 0;  // all White pawns on the a-file
inline constexpr uint16_t PAWN_FLAG_WHITE_H_FILE = 1 << 1;
inline constexpr uint16_t PAWN_FLAG_BLACK_A_FILE = 1 << 2;
inline constexpr uint16_t PAWN_FLAG_BLACK_H_FILE = 1 << 3;
inline constexpr int PAWN_WHITE_OUTSIDE_SHIFT = 4;  // 3-bit outside-passer code
inline constexpr int PAWN_BLACK_OUTSIDE_SHIFT = 7;
inline constexpr uint16_t PAWN_FLAG_BLACK_PROTECTED_PASSER = 1 << 10;
inline constexpr uint16_t PAWN_FLAG_WHITE_PROTECTED_PASSER = 1 << 11;

inline int outside_passer_code(const PawnEntry &e, int side) {
    return (e.flags >> (side ? PAWN_BLACK_OUTSIDE_SHIFT : PAWN_WHITE_OUTSIDE_SHIFT)) & 7;
}
inline bool has_protected_passer(const PawnEntry &e, int side) {
    return e.flags & (side ? PAWN_FLAG_BLACK_PROTECTED_PASSER : PAWN_FLAG_WHITE_PROTECTED_PASSER);
}
// Shelter count of a wing: side 0 White, 1 Black; wing 0 king side, 1 queen side.
inline int shelter_count(const PawnEntry &e, int side, int wing) {
    return e.shelter[2 * side + wing];
}
// 3 x the side's pawns on squares of the given colour.
inline int pawns_on_colour(const PawnEntry &e, int side, bool dark) {
    return e.colourCounts[(side ? 0 : 2) + (dark ? 0 : 1)];
}

// A lookup examines this many slots from the hashed index and replaces the
// one after them when none holds the formation, so the table keeps as many
// spare slots beyond its 2^e hashed ones and a window never wraps.
inline constexpr uint32_t kPawnHashSpareSlots = 3;

// The table and everything that belongs to it. Each search thread has its
// own, in its evaluation's memory (evaluate.h): the main thread's is
// allocated once at start-up and kept until the process ends, a helper
// thread's lives as long as the helper.
struct PawnHash {
    PawnEntry *entries = nullptr;
    uint32_t slots = 0;      // allocated slots, the spare slots included
    bool inUse = true;       // off: every entry is computed afresh (benchmarks, tuning)
    PawnEntry scratch = {};  // the entry computed while the table is off or missing
};

// Allocates `entries` + kPawnHashSpareSlots slots zero-filled, logging the
// size first; false when the memory is not available. `entries` must be a
// power of two.
bool allocate_pawn_hash(PawnHash &table, uint32_t entries);

// Gives the table's memory back (a helper thread that ends).
void release_pawn_hash(PawnHash &table);

void clear_pawn_hash(PawnHash &table);

// The entry of the position of `rec` (pos's record): found in the table or
// computed and stored there. Without a table (or with the table switched
// off) the entry is computed into a scratch entry that the next call
// overwrites.
const PawnEntry &pawn_entry(PawnHash &table, const Position &pos, const PlyRecord &rec);

// Switches the table off and on (benchmarks compare the two).
void use_pawn_hash(PawnHash &table, bool on);

// Computes the entry of a position from scratch (key included).
void compute_pawn_entry(const Position &pos, const PlyRecord &rec, PawnEntry &entry);

// The outside-passer code 0..5 of a side: its passer-file word (bits 0-7
// files with passed pawns, bits 8-15 files with candidates) against the
// enemy's pawn files.
int outsidePasserCode(uint32_t passerFiles, uint32_t enemyPawnFiles);

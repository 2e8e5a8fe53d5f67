/*
 * Caches pawn-structure terms by pawn key, so a formation seen again need not be recomputed while
 * its entry survives. A lookup picks one slot of a four-slot window, and on a miss
 * compute_pawn_entry fills that slot in place, key included. Without a usable table one shared
 * scratch entry serves instead.
 */
#include "eval/pawn_hash.h"

#include "board/position.h"
#include "core/large_table.h"
#include "core/output.h"

PawnEntry *pawnHash = nullptr;
uint32_t pawnHashSlots = 0;

namespace {

bool tableInUse = true;
PawnEntry scratchEntry;

}  // namespace

bool allocate_pawn_hash(uint32_t entries) {
    // With 1024 entries there are 1027 slots: the lookup mask, slots - 4, is 1023, and the last
    // window ends exactly at slot 1026.
    const uint32_t slots = entries + 3;
    log_line("calloc %s: %d*%d bytes", "pawnhash table", static_cast<int>(slots),
             static_cast<int>(sizeof(PawnEntry)));
    pawnHash =
        static_cast<PawnEntry *>(allocate_large_table(std::size_t{slots} * sizeof(PawnEntry)));
    if (!pawnHash)
        return false;
    pawnHashSlots = slots;
    return true;
}

void clear_pawn_hash() {
    clear_large_table(pawnHash, std::size_t{pawnHashSlots} * sizeof(PawnEntry));
}

void use_pawn_hash(bool on) { tableInUse = on; }

const PawnEntry &pawn_entry(const PlyRecord &rec) {
    if (!pawnHash || !tableInUse) {
        compute_pawn_entry(rec, scratchEntry);
        return scratchEntry;
    }
    const uint32_t low = key_low(rec.pawnKey), high = key_high(rec.pawnKey);
    // Three slots are examined; when all hold other formations the fourth is
    // replaced without looking at it.
    const uint32_t index = (pawnHashSlots - 4) & high;
    PawnEntry *slot = &pawnHash[index + 3];
    for (uint32_t i = 0; i < 3; ++i) {
        PawnEntry &e = pawnHash[index + i];
        if ((e.keyLow == low && e.keyHigh == high) || (e.keyLow == 0 && e.keyHigh == 0)) {
            slot = &e;
            break;
        }
    }
    // Tests the fourth slot's key too, so a match there is reused.
    if (slot->keyLow != low || slot->keyHigh != high)
        compute_pawn_entry(rec, *slot);
    return *slot;
}

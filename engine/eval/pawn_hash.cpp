#include "eval/pawn_hash.h"

#include "board/position.h"
#include "core/large_table.h"
#include "core/output.h"

PawnHash pawnHash;

bool allocate_pawn_hash(uint32_t entries) {
    const uint32_t slots = entries + kPawnHashSpareSlots;
    log_line("calloc %s: %d*%d bytes", "pawnhash table", static_cast<int>(slots),
             static_cast<int>(sizeof(PawnEntry)));
    pawnHash.entries =
        static_cast<PawnEntry *>(allocate_large_table(std::size_t{slots} * sizeof(PawnEntry)));
    if (!pawnHash.entries)
        return false;
    pawnHash.slots = slots;
    return true;
}

void clear_pawn_hash() {
    clear_large_table(pawnHash.entries, std::size_t{pawnHash.slots} * sizeof(PawnEntry));
}

void use_pawn_hash(bool on) { pawnHash.inUse = on; }

const PawnEntry &pawn_entry(const PlyRecord &rec) {
    PawnHash &table = pawnHash;
    if (!table.entries || !table.inUse) {
        compute_pawn_entry(rec, table.scratch);
        return table.scratch;
    }
    const uint32_t low = key_low(rec.pawnKey), high = key_high(rec.pawnKey);
    // The spare slots from the hashed index are examined; when all hold
    // other formations the one after them is replaced without looking at it.
    const uint32_t hashedSlots = table.slots - kPawnHashSpareSlots;
    const uint32_t index = (hashedSlots - 1) & high;
    PawnEntry *slot = &table.entries[index + kPawnHashSpareSlots];
    for (uint32_t i = 0; i < kPawnHashSpareSlots; ++i) {
        PawnEntry &e = table.entries[index + i];
        if ((e.keyLow == low && e.keyHigh == high) || (e.keyLow == 0 && e.keyHigh == 0)) {
            slot = &e;
            break;
        }
    }
    if (slot->keyLow != low || slot->keyHigh != high)
        compute_pawn_entry(rec, *slot);
    return *slot;
}

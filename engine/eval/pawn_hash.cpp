#include "eval/pawn_hash.h"

#include "board/position.h"
#include "core/large_table.h"
#include "core/output.h"

bool allocate_pawn_hash(PawnHash &table, uint32_t entries) {
    const uint32_t slots = entries + kPawnHashSpareSlots;
    log_line("calloc %s: %d*%d bytes", "pawnhash table", static_cast<int>(slots),
             static_cast<int>(sizeof(PawnEntry)));
    table.entries =
        static_cast<PawnEntry *>(allocate_large_table(std::size_t{slots} * sizeof(PawnEntry)));
    if (!table.entries)
        return false;
    table.slots = slots;
    return true;
}

void release_pawn_hash(PawnHash &table) {
    release_large_table(table.entries, std::size_t{table.slots} * sizeof(PawnEntry));
    table.entries = nullptr;
    table.slots = 0;
}

void clear_pawn_hash(PawnHash &table) {
    clear_large_table(table.entries, std::size_t{table.slots} * sizeof(PawnEntry));
}

void use_pawn_hash(PawnHash &table, bool on) { table.inUse = on; }

const PawnEntry &pawn_entry(PawnHash &table, const Position &pos, const PlyRecord &rec) {
    if (!table.entries || !table.inUse) {
        compute_pawn_entry(pos, rec, table.scratch);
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
        compute_pawn_entry(pos, rec, *slot);
    return *slot;
}

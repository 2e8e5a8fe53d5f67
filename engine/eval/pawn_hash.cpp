#include "eval/pawn_hash.h"

#include <cstdlib>
#include <cstring>

#include "protocol/output.h"

PawnEntry *pawnHash = nullptr;
std::uint32_t pawnHashSlots = 0;

bool allocate_pawn_hash(std::uint32_t entries) {
    const std::uint32_t slots = entries + 3;
    log_line("calloc %s: %d*%d bytes", "pawnhash table", static_cast<int>(slots),
             static_cast<int>(sizeof(PawnEntry)));
    pawnHash = static_cast<PawnEntry *>(std::calloc(slots, sizeof(PawnEntry)));
    if (!pawnHash)
        return false;
    pawnHashSlots = slots;
    return true;
}

void clear_pawn_hash() {
    if (pawnHash)
        std::memset(pawnHash, 0, std::size_t{pawnHashSlots} * sizeof(PawnEntry));
}

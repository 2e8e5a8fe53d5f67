#pragma once
// The board's link to the endgame-database adapter (eval/endgame_adapter).
// Without tables (ztvMaxPieces = 0) nothing is ever asked and a position's
// result stays unknown (7).
#include <cstdint>

// Largest number of men of any endgame table found at start-up; 0 = none.
extern int ztvMaxPieces;

// Probes the position of the current ply record unless its result is known
// or it has too many pieces; returns the record's probeResult afterwards.
int probeEndgame(int cacheOnly);

inline constexpr int32_t kProbeUnknown = 7;

// The child's probeResult after a move, from the parent's value and the side
// that moved (0 White, 1 Black): a loser's move keeps an exact loss, any
// other exact result becomes unverified since the move may have spoilt it,
// and the library's error codes (8, 9, 10) belong to the parent alone.
constexpr int32_t carried_probe_result(int32_t parent, uint32_t moverSide) {
    if (parent >= 8)
        return kProbeUnknown;
    if (parent <= 2 && parent != int32_t(moverSide))
        return parent + 3;
    return parent;
}

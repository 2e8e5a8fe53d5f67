#pragma once
// The move-ordering heuristics of one search thread.
#include <array>
#include <cstdint>

#include "board/types.h"
#include "search/search_state.h"

struct Killer {
    std::uint32_t entry;  // the whole list entry that caused the cutoff
    std::int32_t count;
};

// A quiet move's cutoff counter after a move of one kind: [previous piece
// key * 64 + its target][piece key * 64 + target].
using FollowUpHistory = std::array<std::array<std::uint32_t, 1024>, 1024>;

// What the search has learnt about the moves it tried: which refuted which.
// Kept from search to search (history is aged at each start) and cleared at
// a new game; each search thread has its own (search_thread.h). Aligned to
// a cache line, so that the compiler knows the tables' alignment wherever
// a thread's record is passed and ages them in whole vector registers.
struct alignas(64) SearchHeuristics {
    // Per search ply, the two quiet moves that last caused cutoffs there.
    std::array<std::array<Killer, 2>, kPvSize> killers;
    // Cutoff counters by from + 64 * to (MOVE_SQUARES). Saturating, and kept
    // below 2^31 so the ordering shift never turns negative.
    std::array<std::uint32_t, MOVE_SQUARES + 1> history;
    // The quiet entry that last refuted a move, by the moving piece's key
    // and its target square: the same reply often refutes the same move
    // elsewhere.
    std::array<std::array<std::uint32_t, 64>, 16> counterMoves;
    // A move that keeps refuting one kind of move ranks high after it,
    // wherever it came from.
    FollowUpHistory followUpHistory;
};

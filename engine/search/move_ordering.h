#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"
#include "board/types.h"
#include "search/search_state.h"
#include "search/search_thread.h"

// Move-list entries: bits 0-24 hold the move (bit 19 may carry the
// gives-check mark of the check generator), bits 25-31 a 7-bit ordering
// score. Entries are compared as unsigned words, so the score decides and
// the move bits only break ties. A tried entry is set to 0.
inline constexpr int kOrderShift = 25;
inline constexpr std::uint32_t kOrderBits = 0xFE000000u;
inline constexpr std::uint32_t GIVES_CHECK = 1u << 19;

// The history counter of an entry's move (its from and to squares).
inline std::uint32_t &history_counter(SearchThread &t, std::uint32_t entry) {
    return t.heuristics.history[entry & MOVE_SQUARES];
}

void clear_killers_and_history(SearchHeuristics &h);
void age_history(SearchHeuristics &h);
void reset_next_killer_counts(SearchThread &t, int searchPly);
void record_cutoff(SearchThread &t, std::uint32_t entry, int depth, int searchPly);
// Quiet moves searched before the one that cut off lose what a cutoff at
// this depth would have given them, so a move that keeps failing sinks.
void record_quiet_failures(SearchThread &t, const std::uint32_t *entries, int count, int depth);
// Whether the move of an entry is one of the ply's two killers.
bool is_killer(const SearchThread &t, std::uint32_t entry, int searchPly);
// Remembers a quiet cutoff entry as the reply to the move that led to the
// thread's current position (nothing after a null move or at the root).
void record_counter_move(SearchThread &t, std::uint32_t entry);
// The remembered reply to the move that led to the current position, 0 if none.
std::uint32_t counter_move(SearchThread &t);

// Exchange score of a tactical move: see, +9 for a promotion, +1 for en
// passant; 0 for a quiet move.
int capture_score(const Position &pos, Move move);

// ORs a 7-bit ordering value (clamped to 0..127) into an entry.
constexpr std::uint32_t with_order(std::uint32_t entry, int value) {
    if (value < 0)
        value = 0;
    if (value > 127)
        value = 127;
    return entry | (static_cast<std::uint32_t>(value) << kOrderShift);
}

// The list of the current ply record: moveBuffer[begin, end).
inline int list_begin(const Position &pos) { return current_record(pos).moveListStart; }
inline int list_end(const Position &pos) { return pos.plyStack[pos.ply + 1].moveListStart; }

// Index of the largest non-zero entry in [begin, end) (first on a tie), -1 if none.
int pick_best(const Position &pos, int begin, int end);

// ORs the history score into every non-zero entry of [begin, end); shift
// base 31 for quiet phases, 30 at nodes in check.
void add_history_scores(SearchThread &t, int begin, int end, int shiftBase);

// The phased move supply of a full-width node: hash move, captures,
// killers, quiet moves. Constructed after the depth step (which has left the
// evasions in the list when in check).
class MovePicker {
public:
    MovePicker(SearchThread &t, Move hashMove, int depth, int alpha);

    // The next entry to search, 0 when the node is done.
    std::uint32_t next();

    // Generates whatever the phases have not generated yet, unscored, and
    // finishes the phases (used by the singular-extension test).
    void complete_list();

private:
    void run_phase();
    void hash_phase();
    void capture_phase();
    void killer_phase(bool keepCurrent);
    void quiet_phase();

    SearchThread &t_;
    Position &pos_;
    Move hashMove_;
    int depth_;
    int alpha_;
    int phase_ = 0;
    int current_ = -1;  // index of the current entry in moveBuffer, -1 = none
    bool inCheck_;
    bool started_ = false;
};

#include "search/move_ordering.h"

#include <algorithm>
#include <bit>

#include "board/legal.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "core/output.h"
#include "search/search_thread.h"
#include "search/see.h"

namespace {

constexpr std::uint32_t kHistoryCap = 0x7FFFFFFFu;
// Under-promotions are generated near the root, in check, with depth to
// spare or when the side is far behind (where a knight's check may be the
// only way out); elsewhere the queen alone.
constexpr int kAllPromotionsPly = 4;
constexpr int kAllPromotionsDepth = 4 * ONE_PLY;
constexpr int kAllPromotionsAlpha = -1000;
// Just below a capture that breaks even (63).
constexpr int kCounterMoveOrder = 62;

std::uint32_t &entry_at(Position &pos, int index) {
    return pos.moveBuffer[static_cast<std::size_t>(index)];
}

// The piece key and target square of the move that led to the current
// position as one number, key * 64 + square (a follow-up history row);
// -1 when there is none to answer.
int previous_move_index(const Position &pos) {
    if (pos.searchPly == 0)
        return -1;
    const Move last = current_record(pos).move;
    if (last == NULL_MOVE || last == 0)
        return -1;
    const Square to = move_to(last);
    const SquareWord word = pos.board[to];
    if (!(word & SQ_OCCUPIED))
        return -1;
    return int(word & SQ_KEY) * 64 + to;
}

// The follow-up history column of a move of the current position.
int move_index(const Position &pos, std::uint32_t entry) {
    const Square from = move_from(entry);
    return int(pos.board[from] & SQ_KEY) * 64 + move_to(entry);
}

std::uint32_t *follow_up_counter(SearchThread &t, int previous, std::uint32_t entry) {
    return previous < 0 ? nullptr
                        : &t.heuristics.followUpHistory[std::size_t(previous)]
                                                       [std::size_t(move_index(t.position, entry))];
}

// What the quiet phase orders by: the move's own history and its
// follow-up history after the previous move.
std::uint64_t quiet_score(SearchThread &t, std::uint32_t entry, int previous) {
    const std::uint32_t *followUp = follow_up_counter(t, previous, entry);
    return std::uint64_t{history_counter(t, entry)} + (followUp ? *followUp : 0);
}

// The counter-move slot of the move that led to the current position,
// nullptr when there is none to answer.
std::uint32_t *counter_slot(SearchThread &t) {
    const int previous = previous_move_index(t.position);
    return previous < 0
               ? nullptr
               : &t.heuristics.counterMoves[std::size_t(previous / 64)][std::size_t(previous % 64)];
}

}  // namespace

void clear_killers_and_history(SearchHeuristics &h) {
    for (auto &ply : h.killers)
        ply = {};
    h.history.fill(0);
    for (auto &piece : h.counterMoves)
        piece.fill(0);
    for (auto &row : h.followUpHistory)
        row.fill(0);
}

// Counters lose three quarters of their weight at every new search. One
// row at a time, by index: the compiler then shifts whole vectors.
template <std::size_t N>
void quarter(std::array<std::uint32_t, N> &counters) {
    for (std::size_t i = 0; i < N; ++i)
        counters[i] >>= 2;
}

void age_history(SearchHeuristics &h) {
    quarter(h.history);
    for (auto &row : h.followUpHistory)
        quarter(row);
}

void reset_next_killer_counts(SearchThread &t, int searchPly) {
    if (searchPly + 1 >= kPvSize)
        return;
    auto &next = t.heuristics.killers[searchPly + 1];
    next[0].count = 0;
    next[1].count = 0;
}

void record_cutoff(SearchThread &t, std::uint32_t entry, int depth, int searchPly) {
    if ((entry & MOVE_TACTICAL) == 0 && searchPly >= 0 && searchPly < kPvSize) {
        auto &slots = t.heuristics.killers[searchPly];
        if (entry == slots[0].entry)
            ++slots[0].count;
        else if (entry == slots[1].entry)
            ++slots[1].count;
        else if (slots[0].count > slots[1].count)
            slots[1] = {entry, 1};
        else
            slots[0] = {entry, 1};
    }
    std::uint32_t add = depth > 0 ? static_cast<std::uint32_t>(depth) : 0;
    auto raise = [add](std::uint32_t &counter) {
        counter = counter > kHistoryCap - add ? kHistoryCap : counter + add;
    };
    raise(history_counter(t, entry));
    if ((entry & MOVE_TACTICAL) == 0)
        if (std::uint32_t *followUp = follow_up_counter(t, previous_move_index(t.position), entry))
            raise(*followUp);
}

void record_quiet_failures(SearchThread &t, const std::uint32_t *entries, int count, int depth) {
    const std::uint32_t take = depth > 0 ? static_cast<std::uint32_t>(depth) : 0;
    auto lower = [take](std::uint32_t &counter) { counter = counter > take ? counter - take : 0; };
    const int previous = previous_move_index(t.position);
    for (int i = 0; i < count; ++i) {
        lower(history_counter(t, entries[i]));
        if (std::uint32_t *followUp = follow_up_counter(t, previous, entries[i]))
            lower(*followUp);
    }
}

void record_counter_move(SearchThread &t, std::uint32_t entry) {
    if (std::uint32_t *slot = counter_slot(t))
        *slot = entry & MOVE_COMPARE;
}

std::uint32_t counter_move(SearchThread &t) {
    const std::uint32_t *slot = counter_slot(t);
    return slot ? *slot : 0;
}

bool is_killer(const SearchThread &t, std::uint32_t entry, int searchPly) {
    const auto &slots = t.heuristics.killers[std::min(searchPly, kPvSize - 1)];
    const std::uint32_t move = entry & MOVE_COMPARE;
    return (slots[0].entry & MOVE_COMPARE) == move || (slots[1].entry & MOVE_COMPARE) == move;
}

int capture_score(const Position &pos, Move move) {
    if (move & MOVE_CAPTURE)
        return see(pos, move_from(move), move_to(move));
    if (move & MOVE_PROMOTION)
        return see(pos, move_from(move), move_to(move)) + 9;
    if (move & MOVE_EN_PASSANT)
        return see(pos, move_from(move), move_to(move)) + 1;
    return 0;
}

int pick_best(const Position &pos, int begin, int end) {
    int best = -1;
    std::uint32_t bestEntry = 0;
    for (int i = begin; i < end; ++i) {
        std::uint32_t e = pos.moveBuffer[static_cast<std::size_t>(i)];
        if (e > bestEntry) {
            bestEntry = e;
            best = i;
        }
    }
    return best;
}

void add_history_scores(SearchThread &t, int begin, int end, int shiftBase) {
    Position &pos = t.position;
    const int previous = previous_move_index(pos);
    std::uint64_t all = 1;
    for (int i = begin; i < end; ++i)
        if (entry_at(pos, i))
            all |= quiet_score(t, entry_at(pos, i), previous);
    // The largest score's top bit goes to bit shiftBase: shifted left when
    // the scores are small, right when the two counters add past 31 bits.
    const int top = 63 - std::countl_zero(all);
    for (int i = begin; i < end; ++i) {
        std::uint32_t &e = entry_at(pos, i);
        if (!e)
            continue;
        const std::uint64_t score = quiet_score(t, e, previous);
        const std::uint64_t placed =
            top <= shiftBase ? score << (shiftBase - top) : score >> (top - shiftBase);
        e |= static_cast<std::uint32_t>(placed) & kOrderBits;
    }
}

MovePicker::MovePicker(SearchThread &t, Move hashMove, int depth, int alpha)
    : t_(t),
      pos_(t.position),
      hashMove_(hashMove & MOVE_COMPARE),
      depth_(depth),
      alpha_(alpha),
      inCheck_(in_check(t.position)) {
    if (!inCheck_)
        next_record(pos_).moveListStart = current_record(pos_).moveListStart;
}

std::uint32_t MovePicker::next() {
    if (started_ && current_ >= 0) {
        entry_at(pos_, current_) = 0;
        current_ = pick_best(pos_, list_begin(pos_), list_end(pos_));
    }
    started_ = true;
    while (current_ < 0 && phase_ < 4)
        run_phase();
    return current_ >= 0 ? entry_at(pos_, current_) : 0;
}

void MovePicker::run_phase() {
    switch (phase_) {
    case 0: hash_phase(); break;
    case 1: capture_phase(); break;
    case 2: killer_phase(false); break;
    case 3: quiet_phase(); break;
    default: break;
    }
}

void MovePicker::hash_phase() {
    if (hashMove_ && !is_pseudo_legal(pos_, hashMove_)) {
        char text[MOVE_TEXT_SIZE];
        sprint_move_string(text, hashMove_);
        send_line("\n*** Illegal hash move (%s) ***\n", text);
        print_path(pos_);
        hashMove_ = 0;
    }
    int begin = list_begin(pos_), end = list_end(pos_);
    if (inCheck_) {
        std::uint32_t all = 1;
        for (int i = begin; i < end; ++i)
            all |= history_counter(t_, entry_at(pos_, i));
        int shift = std::max(30 - (31 - std::countl_zero(all)), 0);
        current_ = -1;
        for (int i = begin; i < end; ++i) {
            std::uint32_t &e = entry_at(pos_, i);
            if (e & MOVE_TACTICAL)
                e = with_order(e, see(pos_, move_from(e), move_to(e)) + 63);
            else
                e |= static_cast<std::uint32_t>(std::uint64_t{history_counter(t_, e)} << shift) &
                     kOrderBits;
            if (current_ < 0 && hashMove_ && (e & MOVE_COMPARE) == hashMove_)
                current_ = i;
        }
        if (current_ < 0)
            current_ = pick_best(pos_, begin, end);
        phase_ = 4;
        return;
    }
    if (hashMove_) {
        entry_at(pos_, end) = hashMove_;
        next_record(pos_).moveListStart = end + 1;
        current_ = end;
    }
    phase_ = 1;
}

void MovePicker::capture_phase() {
    PlyRecord &next = next_record(pos_);
    next.moveListStart = list_begin(pos_);
    const bool allPromotions = pos_.searchPly < kAllPromotionsPly || inCheck_ ||
                               depth_ >= kAllPromotionsDepth || alpha_ < kAllPromotionsAlpha;
    generate_captures(pos_, allPromotions ? 1 : 0);
    int begin = list_begin(pos_), end = list_end(pos_);
    for (int i = begin; i < end; ++i) {
        std::uint32_t &e = entry_at(pos_, i);
        if ((hashMove_ & MOVE_CAPTURE) && e == hashMove_)
            e = 0;
        else
            e = with_order(e, capture_score(pos_, e) + 63);
    }
    current_ = pick_best(pos_, begin, end);
    if (current_ >= 0 && (entry_at(pos_, current_) >> kOrderShift) >= 63) {
        phase_ = 2;
        return;
    }
    killer_phase(true);
}

void MovePicker::killer_phase(bool keepCurrent) {
    auto &slots = t_.heuristics.killers[std::min(pos_.searchPly, kPvSize - 1)];
    int appended[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        std::uint32_t stored = slots[k].entry;
        if (stored && is_plausible_quiet(pos_, stored & MOVE_COMPARE) &&
            (stored & MOVE_COMPARE) != hashMove_) {
            int end = list_end(pos_);
            entry_at(pos_, end) = stored;
            next_record(pos_).moveListStart = end + 1;
            appended[k] = end;
        }
    }
    // The counter move goes with the killers, before the captures that
    // lose material.
    const std::uint32_t reply = counter_move(t_);
    if (reply && reply != hashMove_ && !is_killer(t_, reply, pos_.searchPly) &&
        is_plausible_quiet(pos_, reply)) {
        int end = list_end(pos_);
        entry_at(pos_, end) = with_order(reply, kCounterMoveOrder);
        next_record(pos_).moveListStart = end + 1;
        if (appended[0] < 0 && appended[1] < 0 && !keepCurrent)
            appended[0] = end;
    }
    if (appended[0] >= 0 && !(appended[1] >= 0 && slots[1].count > slots[0].count))
        current_ = appended[0];
    else if (appended[1] >= 0)
        current_ = appended[1];
    else if (!keepCurrent)
        current_ = -1;
    phase_ = 3;
}

void MovePicker::quiet_phase() {
    generate_quiet_moves(pos_);
    add_history_scores(t_, list_begin(pos_), list_end(pos_), 31);
    current_ = pick_best(pos_, list_begin(pos_), list_end(pos_));
    phase_ = 4;
}

void MovePicker::complete_list() {
    if (phase_ == 1)
        generate_captures(pos_, 1);
    if (phase_ < 4)
        generate_quiet_moves(pos_);
    phase_ = 4;
}

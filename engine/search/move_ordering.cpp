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

SearchHeuristics &heuristics() { return searchThread.heuristics; }

constexpr std::uint32_t kHistoryCap = 0x7FFFFFFFu;
// Under-promotions are generated near the root, in check, with depth to
// spare or when the side is far behind (where a knight's check may be the
// only way out); elsewhere the queen alone.
constexpr int kAllPromotionsPly = 4;
constexpr int kAllPromotionsDepth = 4 * ONE_PLY;
constexpr int kAllPromotionsAlpha = -1000;
// Just below a capture that breaks even (63).
constexpr int kCounterMoveOrder = 62;

std::uint32_t &entry_at(int index) { return position.moveBuffer[static_cast<std::size_t>(index)]; }

// The piece key and target square of the move that led to the current
// position as one number, key * 64 + square (a follow-up history row);
// -1 when there is none to answer.
int previous_move_index() {
    if (position.searchPly == 0)
        return -1;
    const Move last = current_record().move;
    if (last == NULL_MOVE || last == 0)
        return -1;
    const Square to = move_to(last);
    const SquareWord word = position.board[to];
    if (!(word & SQ_OCCUPIED))
        return -1;
    return int(word & SQ_KEY) * 64 + to;
}

// The follow-up history column of a move of the current position.
int move_index(std::uint32_t entry) {
    const Square from = move_from(entry);
    return int(position.board[from] & SQ_KEY) * 64 + move_to(entry);
}

std::uint32_t *follow_up_counter(int previous, std::uint32_t entry) {
    return previous < 0
               ? nullptr
               : &heuristics()
                      .followUpHistory[std::size_t(previous)][std::size_t(move_index(entry))];
}

// What the quiet phase orders by: the move's own history and its
// follow-up history after the previous move.
std::uint64_t quiet_score(std::uint32_t entry, int previous) {
    const std::uint32_t *followUp = follow_up_counter(previous, entry);
    return std::uint64_t{history_counter(entry)} + (followUp ? *followUp : 0);
}

// The counter-move slot of the move that led to the current position,
// nullptr when there is none to answer.
std::uint32_t *counter_slot() {
    const int previous = previous_move_index();
    return previous < 0
               ? nullptr
               : &heuristics().counterMoves[std::size_t(previous / 64)][std::size_t(previous % 64)];
}

}  // namespace

void clear_killers_and_history() {
    SearchHeuristics &h = heuristics();
    for (auto &ply : h.killers)
        ply = {};
    h.history.fill(0);
    for (auto &piece : h.counterMoves)
        piece.fill(0);
    for (auto &row : h.followUpHistory)
        row.fill(0);
}

void age_history() {
    SearchHeuristics &h = heuristics();
    for (auto &counter : h.history)
        counter >>= 2;
    for (auto &row : h.followUpHistory)
        for (auto &counter : row)
            counter >>= 2;
}

void reset_next_killer_counts(int searchPly) {
    if (searchPly + 1 >= kPvSize)
        return;
    auto &next = heuristics().killers[searchPly + 1];
    next[0].count = 0;
    next[1].count = 0;
}

void record_cutoff(std::uint32_t entry, int depth, int searchPly) {
    if ((entry & MOVE_TACTICAL) == 0 && searchPly >= 0 && searchPly < kPvSize) {
        auto &slots = heuristics().killers[searchPly];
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
    raise(history_counter(entry));
    if ((entry & MOVE_TACTICAL) == 0)
        if (std::uint32_t *followUp = follow_up_counter(previous_move_index(), entry))
            raise(*followUp);
}

void record_quiet_failures(const std::uint32_t *entries, int count, int depth) {
    const std::uint32_t take = depth > 0 ? static_cast<std::uint32_t>(depth) : 0;
    auto lower = [take](std::uint32_t &counter) { counter = counter > take ? counter - take : 0; };
    const int previous = previous_move_index();
    for (int i = 0; i < count; ++i) {
        lower(history_counter(entries[i]));
        if (std::uint32_t *followUp = follow_up_counter(previous, entries[i]))
            lower(*followUp);
    }
}

void record_counter_move(std::uint32_t entry) {
    if (std::uint32_t *slot = counter_slot())
        *slot = entry & MOVE_COMPARE;
}

std::uint32_t counter_move() {
    const std::uint32_t *slot = counter_slot();
    return slot ? *slot : 0;
}

bool is_killer(std::uint32_t entry, int searchPly) {
    const auto &slots = heuristics().killers[std::min(searchPly, kPvSize - 1)];
    const std::uint32_t move = entry & MOVE_COMPARE;
    return (slots[0].entry & MOVE_COMPARE) == move || (slots[1].entry & MOVE_COMPARE) == move;
}

int capture_score(Move move) {
    if (move & MOVE_CAPTURE)
        return see(move_from(move), move_to(move));
    if (move & MOVE_PROMOTION)
        return see(move_from(move), move_to(move)) + 9;
    if (move & MOVE_EN_PASSANT)
        return see(move_from(move), move_to(move)) + 1;
    return 0;
}

int pick_best(int begin, int end) {
    int best = -1;
    std::uint32_t bestEntry = 0;
    for (int i = begin; i < end; ++i) {
        std::uint32_t e = entry_at(i);
        if (e > bestEntry) {
            bestEntry = e;
            best = i;
        }
    }
    return best;
}

void add_history_scores(int begin, int end, int shiftBase) {
    const int previous = previous_move_index();
    std::uint64_t all = 1;
    for (int i = begin; i < end; ++i)
        if (entry_at(i))
            all |= quiet_score(entry_at(i), previous);
    // The largest score's top bit goes to bit shiftBase: shifted left when
    // the scores are small, right when the two counters add past 31 bits.
    const int top = 63 - std::countl_zero(all);
    for (int i = begin; i < end; ++i) {
        std::uint32_t &e = entry_at(i);
        if (!e)
            continue;
        const std::uint64_t score = quiet_score(e, previous);
        const std::uint64_t placed =
            top <= shiftBase ? score << (shiftBase - top) : score >> (top - shiftBase);
        e |= static_cast<std::uint32_t>(placed) & kOrderBits;
    }
}

MovePicker::MovePicker(Move hashMove, int depth, int alpha)
    : hashMove_(hashMove & MOVE_COMPARE), depth_(depth), alpha_(alpha), inCheck_(in_check()) {
    if (!inCheck_)
        next_record().moveListStart = current_record().moveListStart;
}

std::uint32_t MovePicker::next() {
    if (started_ && current_ >= 0) {
        entry_at(current_) = 0;
        current_ = pick_best(list_begin(), list_end());
    }
    started_ = true;
    while (current_ < 0 && phase_ < 4)
        run_phase();
    return current_ >= 0 ? entry_at(current_) : 0;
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
    if (hashMove_ && !is_pseudo_legal(hashMove_)) {
        char text[MOVE_TEXT_SIZE];
        sprint_move_string(text, hashMove_);
        send_line("\n*** Illegal hash move (%s) ***\n", text);
        print_path();
        hashMove_ = 0;
    }
    int begin = list_begin(), end = list_end();
    if (inCheck_) {
        std::uint32_t all = 1;
        for (int i = begin; i < end; ++i)
            all |= history_counter(entry_at(i));
        int shift = std::max(30 - (31 - std::countl_zero(all)), 0);
        current_ = -1;
        for (int i = begin; i < end; ++i) {
            std::uint32_t &e = entry_at(i);
            if (e & MOVE_TACTICAL)
                e = with_order(e, see(move_from(e), move_to(e)) + 63);
            else
                e |= static_cast<std::uint32_t>(std::uint64_t{history_counter(e)} << shift) &
                     kOrderBits;
            if (current_ < 0 && hashMove_ && (e & MOVE_COMPARE) == hashMove_)
                current_ = i;
        }
        if (current_ < 0)
            current_ = pick_best(begin, end);
        phase_ = 4;
        return;
    }
    if (hashMove_) {
        entry_at(end) = hashMove_;
        next_record().moveListStart = end + 1;
        current_ = end;
    }
    phase_ = 1;
}

void MovePicker::capture_phase() {
    PlyRecord &next = next_record();
    next.moveListStart = list_begin();
    const bool allPromotions = position.searchPly < kAllPromotionsPly || inCheck_ ||
                               depth_ >= kAllPromotionsDepth || alpha_ < kAllPromotionsAlpha;
    generate_captures(allPromotions ? 1 : 0);
    int begin = list_begin(), end = list_end();
    for (int i = begin; i < end; ++i) {
        std::uint32_t &e = entry_at(i);
        if ((hashMove_ & MOVE_CAPTURE) && e == hashMove_)
            e = 0;
        else
            e = with_order(e, capture_score(e) + 63);
    }
    current_ = pick_best(begin, end);
    if (current_ >= 0 && (entry_at(current_) >> kOrderShift) >= 63) {
        phase_ = 2;
        return;
    }
    killer_phase(true);
}

void MovePicker::killer_phase(bool keepCurrent) {
    auto &slots = heuristics().killers[std::min(position.searchPly, kPvSize - 1)];
    int appended[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        std::uint32_t stored = slots[k].entry;
        if (stored && is_plausible_quiet(stored & MOVE_COMPARE) &&
            (stored & MOVE_COMPARE) != hashMove_) {
            int end = list_end();
            entry_at(end) = stored;
            next_record().moveListStart = end + 1;
            appended[k] = end;
        }
    }
    // The counter move goes with the killers, before the captures that
    // lose material.
    const std::uint32_t reply = counter_move();
    if (reply && reply != hashMove_ && !is_killer(reply, position.searchPly) &&
        is_plausible_quiet(reply)) {
        int end = list_end();
        entry_at(end) = with_order(reply, kCounterMoveOrder);
        next_record().moveListStart = end + 1;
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
    generate_quiet_moves();
    add_history_scores(list_begin(), list_end(), 31);
    current_ = pick_best(list_begin(), list_end());
    phase_ = 4;
}

void MovePicker::complete_list() {
    if (phase_ == 1)
        generate_captures(1);
    if (phase_ < 4)
        generate_quiet_moves();
    phase_ = 4;
}

#include "search/transposition_table.h"

#include <algorithm>
#include <cstddef>

#include "board/keys.h"
#include "board/position.h"
#include "core/large_table.h"
#include "core/output.h"
#include "search/search_state.h"
#include "search/search_thread.h"

TranspositionTable transpositionTable;

namespace {

constexpr int kDepthShift = 16;
constexpr int kDepthBias = 64;
// Scores are kept as unsigned 16-bit words, score + 32768: NO_SCORE is 0.
constexpr int kScoreBias = -NO_SCORE;
constexpr std::uint32_t kDepthField = 0x3FF;
constexpr int kMaxRating = 1023;

enum Word { KeyLow, KeyHigh, Result, ScoreDepth, SavedResult, SavedScoreDepth };

// With only the spare entry (no table allocated), lookups still work.
std::uint32_t index_mask() {
    const std::uint32_t count = transpositionTable.count;
    return count > 3 ? count - 4 : 0;
}

std::size_t table_bytes() { return std::size_t{transpositionTable.count} * sizeof(TTEntry); }

std::uint32_t table_key_low(const PlyRecord &record) {
    std::uint32_t low = key_low(record.hashKey) ^ castleKeys[(record.castleRights >> 12) & 15];
    if (record.epSquare != 0)
        low ^= epKeys[record.epSquare & 7];
    return low;
}

int depth_field(std::uint32_t scoreDepth) {
    return static_cast<int>((scoreDepth >> kDepthShift) & kDepthField);
}

TTResult decode(std::uint32_t result, std::uint32_t scoreDepth) {
    if (result == 0 && scoreDepth == 0)
        return {NO_SCORE, -ONE_PLY, 0, 0};
    int score = static_cast<int>(scoreDepth & 0xFFFF) - kScoreBias;
    // Mates are kept as distances from the stored position, bounds as well
    // as exact scores: a bound read back at another ply (or from the next
    // move's search) would otherwise promise a mate nearer than it is, and
    // a won ending could be chased round in circles.
    if (score > MATE_THRESHOLD)
        score -= position.searchPly;
    else if (score < -MATE_THRESHOLD && score != NO_SCORE)
        score += position.searchPly;
    return {score, depth_field(scoreDepth) - kDepthBias, result & TT_REPORTED_FLAGS,
            result & TT_MOVE};
}

}  // namespace

bool allocate_transposition_table(std::uint32_t entries) {
    log_line("calloc %s: %d*%d bytes", "transposition table", static_cast<int>(entries),
             static_cast<int>(sizeof(TTEntry)));
    TranspositionTable &tt = transpositionTable;
    tt.entries =
        static_cast<TTEntry *>(allocate_large_table(std::size_t{entries} * sizeof(TTEntry)));
    if (!tt.entries)
        return false;
    tt.count = entries;
    return true;
}

bool resize_transposition_table(std::uint32_t entries) {
    TranspositionTable &tt = transpositionTable;
    if (entries == tt.count && tt.entries) {
        clear_transposition_table();
        return true;
    }
    // The new table is taken before the old one is given back, so a failure
    // leaves the engine with the table it had.
    log_line("calloc %s: %d*%d bytes", "transposition table", static_cast<int>(entries),
             static_cast<int>(sizeof(TTEntry)));
    auto *fresh =
        static_cast<TTEntry *>(allocate_large_table(std::size_t{entries} * sizeof(TTEntry)));
    if (!fresh) {
        clear_transposition_table();
        return false;
    }
    release_large_table(tt.entries, table_bytes());
    // The ply records remember the slots of their last lookups; none of
    // them may point into the table given back.
    for (PlyRecord &record : position.plyStack)
        record.ttEntry = record.savedTtEntry = nullptr;
    tt.entries = fresh;
    tt.count = entries;
    tt.spare = {};
    return true;
}

void clear_transposition_table() {
    clear_large_table(transpositionTable.entries, table_bytes());
    transpositionTable.spare = {};
}

std::uint32_t tt_index(std::uint32_t keyLow) { return keyLow & index_mask(); }

TTEntry *tt_lookup(std::uint32_t keyLow, std::uint32_t keyHigh) {
    TranspositionTable &tt = transpositionTable;
    TTEntry *victim = nullptr;
    if (tt.entries && tt.count > 3) {
        TTEntry *window = tt.entries + tt_index(keyLow);
        int lowest = kMaxRating;
        for (int i = 0; i < 3; ++i) {
            TTEntry &slot = window[i];
            if (slot.words[KeyLow] == keyLow && slot.words[KeyHigh] == keyHigh)
                return &slot;
            if (slot.words[ScoreDepth] == 0) {
                victim = &slot;
                break;
            }
            // Shallow and old results go first; a slot of the running search
            // is worth 64 sixteenths more, one of the search before 32.
            std::uint32_t age = slot.words[Result] & TT_AGE;
            int rating = depth_field(slot.words[ScoreDepth]) + (age == tt.age           ? 64
                                                                : age == tt.previousAge ? 32
                                                                                        : 0);
            if (rating <= lowest) {
                lowest = rating;
                victim = &slot;
            }
        }
    }
    if (!victim)
        victim = &tt.spare;
    victim->words[KeyLow] = keyLow;
    victim->words[KeyHigh] = keyHigh;
    victim->words[Result] = victim->words[ScoreDepth] = 0;
    victim->words[SavedResult] = victim->words[SavedScoreDepth] = 0;
    return victim;
}

TTResult tt_probe() {
    PlyRecord &record = current_record();
    TTEntry *entry = tt_lookup(table_key_low(record), key_high(record.hashKey));
    record.ttEntry = entry;
    return decode(entry->words[Result], entry->words[ScoreDepth]);
}

TTResult tt_probe_previous() {
    const PlyRecord &record = current_record();
    const TTEntry *entry = record.ttEntry;
    if (!entry || entry->words[KeyHigh] != key_high(record.hashKey))
        return {NO_SCORE, -ONE_PLY, 0, 0};
    return decode(entry->words[SavedResult], entry->words[SavedScoreDepth]);
}

void tt_store(int score, int depth, std::uint32_t flags, std::uint32_t move) {
    const PlyRecord &record = current_record();
    TTEntry *entry = record.ttEntry;
    if (!entry || entry->words[KeyHigh] != key_high(record.hashKey))
        return;  // another position has claimed the slot since the lookup
    std::uint32_t held = entry->words[Result];
    if ((held & TT_EXACT) != 0 && depth + 96 < depth_field(entry->words[ScoreDepth]) &&
        (held & TT_EXACT) != (flags & TT_EXACT))
        return;  // keep a much deeper result of another kind
    int field = depth + kDepthBias;
    if (field < 0)
        field = 0;
    if (field > static_cast<int>(kDepthField))
        field = kDepthField;
    // The table keeps mates as distances from this position.
    if (score > MATE_THRESHOLD)
        score += position.searchPly;
    else if (score < -MATE_THRESHOLD)
        score -= position.searchPly;
    std::uint32_t tag = static_cast<std::uint32_t>(searchThread.iteration) & 3;
    std::uint32_t heldTag = (held >> TT_TAG_SHIFT) & 3;
    if (heldTag == tag) {
        // keep the saved copy: it already is the previous iteration's
    } else if (heldTag == ((tag - 1) & 3)) {
        entry->words[SavedResult] = held;
        entry->words[SavedScoreDepth] = entry->words[ScoreDepth];
    } else {
        entry->words[SavedResult] = entry->words[SavedScoreDepth] = 0;
    }
    entry->words[Result] = (move & TT_MOVE) | transpositionTable.age |
                           (flags & (TT_EXACT | TT_EXTENDED)) | (tag << TT_TAG_SHIFT);
    entry->words[ScoreDepth] = (static_cast<std::uint32_t>(score + kScoreBias) & 0xFFFF) |
                               (static_cast<std::uint32_t>(field) << kDepthShift);
}

void advance_tt_age() {
    TranspositionTable &tt = transpositionTable;
    tt.previousAge = tt.age;
    std::uint32_t age = (tt.age >> 20) & 7;
    age = age >= 7 ? 1 : age + 1;
    tt.age = age << 20;
}

int tt_hashfull() {
    constexpr std::uint32_t kSample = 1000;
    const TranspositionTable &tt = transpositionTable;
    const std::uint32_t sample = std::min(tt.count, kSample);
    if (!tt.entries || sample == 0)
        return 0;
    std::uint32_t current = 0;
    for (std::uint32_t i = 0; i < sample; ++i) {
        const TTEntry &e = tt.entries[i];
        if (e.words[ScoreDepth] != 0 && (e.words[Result] & TT_AGE) == tt.age)
            ++current;
    }
    return static_cast<int>(current * kSample / sample);
}

TTUsage tt_usage(std::uint32_t sample) {
    const TranspositionTable &tt = transpositionTable;
    const std::uint32_t count = std::min(tt.count, sample);
    if (!tt.entries || count == 0)
        return {0.0, 0.0};
    std::uint64_t used = 0, current = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const TTEntry &e = tt.entries[i];
        if (e.words[KeyLow] == 0 && e.words[KeyHigh] == 0)
            continue;
        ++used;
        if ((e.words[Result] & TT_AGE) == tt.age)
            ++current;
    }
    return {static_cast<double>(used) / count, static_cast<double>(current) / count};
}

#include "search/transposition_table.h"

#include <algorithm>
#include <atomic>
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

constexpr std::uint32_t low_word(std::uint64_t pair) { return static_cast<std::uint32_t>(pair); }
constexpr std::uint32_t high_word(std::uint64_t pair) {
    return static_cast<std::uint32_t>(pair >> 32);
}
constexpr std::uint64_t pair_of(std::uint32_t low, std::uint32_t high) {
    return std::uint64_t{low} | (std::uint64_t{high} << 32);
}

// Pairs are read and written whole, as relaxed atomics (plain moves): a
// reader sees one write's pair or another's, never half of each. Whether
// the three pairs of an entry belong together is the key check's to say.
std::uint64_t load_pair(const std::uint64_t &pair) {
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t &>(pair))
        .load(std::memory_order_relaxed);
}
void store_pair(std::uint64_t &pair, std::uint64_t value) {
    std::atomic_ref<std::uint64_t>(pair).store(value, std::memory_order_relaxed);
}

// An entry as one read found it: the key its pairs agree on (any other key
// when they come from different writes) and its two results.
struct EntryRead {
    std::uint64_t key;
    std::uint64_t current;
    std::uint64_t saved;
};

EntryRead read_entry(const TTEntry &entry) {
    const std::uint64_t check = load_pair(entry.keyCheck);
    const std::uint64_t current = load_pair(entry.current);
    const std::uint64_t saved = load_pair(entry.saved);
    return {check ^ current ^ saved, current, saved};
}

void write_entry(TTEntry &entry, std::uint64_t key, std::uint64_t current, std::uint64_t saved) {
    store_pair(entry.current, current);
    store_pair(entry.saved, saved);
    store_pair(entry.keyCheck, key ^ current ^ saved);
}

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

TTResult decode(std::uint32_t result, std::uint32_t scoreDepth, int searchPly) {
    if (result == 0 && scoreDepth == 0)
        return {NO_SCORE, -ONE_PLY, 0, 0};
    int score = static_cast<int>(scoreDepth & 0xFFFF) - kScoreBias;
    // Mates are kept as distances from the stored position, bounds as well
    // as exact scores: a bound read back at another ply (or from the next
    // move's search) would otherwise promise a mate nearer than it is, and
    // a won ending could be chased round in circles.
    if (score > MATE_THRESHOLD)
        score -= searchPly;
    else if (score < -MATE_THRESHOLD && score != NO_SCORE)
        score += searchPly;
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

namespace {

// The slot of a key and what it held when it was read: a hit, or the
// victim claimed for the key (results cleared at once).
TTEntry *lookup_slot(std::uint32_t keyLow, std::uint32_t keyHigh, EntryRead &found) {
    TranspositionTable &tt = transpositionTable;
    const std::uint64_t key = pair_of(keyLow, keyHigh);
    TTEntry *victim = nullptr;
    if (tt.entries && tt.count > 3) {
        TTEntry *window = tt.entries + tt_index(keyLow);
        int lowest = kMaxRating;
        for (int i = 0; i < 3; ++i) {
            TTEntry &slot = window[i];
            const EntryRead read = read_entry(slot);
            if (read.key == key) {
                found = read;
                return &slot;
            }
            const std::uint32_t scoreDepth = high_word(read.current);
            if (scoreDepth == 0) {
                victim = &slot;
                break;
            }
            // Shallow and old results go first; a slot of the running search
            // is worth 64 sixteenths more, one of the search before 32.
            std::uint32_t age = low_word(read.current) & TT_AGE;
            int rating = depth_field(scoreDepth) + (age == tt.age           ? 64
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
    write_entry(*victim, key, 0, 0);
    found = {key, 0, 0};
    return victim;
}

}  // namespace

TTWords tt_entry_words(const TTEntry &entry) {
    const EntryRead read = read_entry(entry);
    return {low_word(read.key),      high_word(read.key),  low_word(read.current),
            high_word(read.current), low_word(read.saved), high_word(read.saved)};
}

void tt_set_entry_words(TTEntry &entry, const TTWords &words) {
    write_entry(entry, pair_of(words[0], words[1]), pair_of(words[2], words[3]),
                pair_of(words[4], words[5]));
}

TTEntry *tt_lookup(std::uint32_t keyLow, std::uint32_t keyHigh) {
    EntryRead found;
    return lookup_slot(keyLow, keyHigh, found);
}

TTResult tt_probe(SearchThread &t) {
    Position &pos = t.position;
    PlyRecord &record = current_record(pos);
    EntryRead found;
    record.ttEntry = lookup_slot(table_key_low(record), key_high(record.hashKey), found);
    return decode(low_word(found.current), high_word(found.current), pos.searchPly);
}

TTResult tt_probe_previous(const SearchThread &t) {
    const Position &pos = t.position;
    const PlyRecord &record = current_record(pos);
    const TTEntry *entry = record.ttEntry;
    if (!entry)
        return {NO_SCORE, -ONE_PLY, 0, 0};
    const EntryRead read = read_entry(*entry);
    if (high_word(read.key) != key_high(record.hashKey))
        return {NO_SCORE, -ONE_PLY, 0, 0};
    return decode(low_word(read.saved), high_word(read.saved), pos.searchPly);
}

void tt_store(const SearchThread &t, int score, int depth, std::uint32_t flags,
              std::uint32_t move) {
    const Position &pos = t.position;
    const PlyRecord &record = current_record(pos);
    TTEntry *entry = record.ttEntry;
    if (!entry)
        return;
    const EntryRead read = read_entry(*entry);
    if (high_word(read.key) != key_high(record.hashKey))
        return;  // another position has claimed the slot since the lookup
    const std::uint32_t held = low_word(read.current);
    if ((held & TT_EXACT) != 0 && depth + 96 < depth_field(high_word(read.current)) &&
        (held & TT_EXACT) != (flags & TT_EXACT))
        return;  // keep a much deeper result of another kind
    int field = depth + kDepthBias;
    if (field < 0)
        field = 0;
    if (field > static_cast<int>(kDepthField))
        field = kDepthField;
    // The table keeps mates as distances from this position.
    if (score > MATE_THRESHOLD)
        score += pos.searchPly;
    else if (score < -MATE_THRESHOLD)
        score -= pos.searchPly;
    std::uint32_t tag = static_cast<std::uint32_t>(t.iteration) & 3;
    std::uint32_t heldTag = (held >> TT_TAG_SHIFT) & 3;
    // The saved copy stays when it already is the previous iteration's.
    std::uint64_t saved = read.saved;
    if (heldTag == ((tag - 1) & 3))
        saved = read.current;
    else if (heldTag != tag)
        saved = 0;
    const std::uint32_t result = (move & TT_MOVE) | transpositionTable.age |
                                 (flags & (TT_EXACT | TT_EXTENDED)) | (tag << TT_TAG_SHIFT);
    const std::uint32_t scoreDepth = (static_cast<std::uint32_t>(score + kScoreBias) & 0xFFFF) |
                                     (static_cast<std::uint32_t>(field) << kDepthShift);
    // The key the slot was claimed with stays (its high word is ours).
    write_entry(*entry, read.key, pair_of(result, scoreDepth), saved);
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
        const std::uint64_t result = load_pair(tt.entries[i].current);
        if (high_word(result) != 0 && (low_word(result) & TT_AGE) == tt.age)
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
        const EntryRead e = read_entry(tt.entries[i]);
        if (e.key == 0)
            continue;
        ++used;
        if ((low_word(e.current) & TT_AGE) == tt.age)
            ++current;
    }
    return {static_cast<double>(used) / count, static_cast<double>(current) / count};
}

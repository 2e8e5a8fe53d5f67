#pragma once

#include <array>
#include <climits>
#include <cstdint>

// One slot of the transposition table, six 32-bit words:
//   word 0  key low word (hash low ^ castling key ^ en passant file key)
//   word 1  key high word
//   word 2  current result: move bits 0-18, extension flag 19, age 20-22,
//           iteration tag 23-24, upper bound 30, lower bound 31
//   word 3  score + 32768 in bits 0-15, depth + 64 in bits 16-25; 0 = never written
//   word 4  word 2 of the previous iteration's result (saved copy)
//   word 5  word 3 of the previous iteration's result
// Every search thread reads and writes the table without a lock, so the
// words are kept in three 64-bit pairs, each read and written whole, and
// the key pair is stored XOR-ed with the two result pairs: an entry whose
// pairs come from different writes (one thread's result under another's
// key) no longer shows its key and is taken for a foreign slot.
struct TTEntry {
    std::uint64_t keyCheck;  // words 0-1 (low half word 0) ^ current ^ saved
    std::uint64_t current;   // words 2-3
    std::uint64_t saved;     // words 4-5
};
static_assert(sizeof(TTEntry) == 24);

// The six words of an entry, key words as the search compares them (for
// tests and diagnostics; the search reads entries whole, a pair at a time).
using TTWords = std::array<std::uint32_t, 6>;
TTWords tt_entry_words(const TTEntry &entry);
void tt_set_entry_words(TTEntry &entry, const TTWords &words);

inline constexpr std::uint32_t TT_MOVE = 0x7FFFF;
inline constexpr std::uint32_t TT_EXTENDED = 1u << 19;
inline constexpr std::uint32_t TT_AGE = 7u << 20;
inline constexpr int TT_TAG_SHIFT = 23;
inline constexpr std::uint32_t TT_UPPER = 1u << 30;
inline constexpr std::uint32_t TT_LOWER = 1u << 31;
inline constexpr std::uint32_t TT_EXACT = TT_UPPER | TT_LOWER;
// The flags a probe reports: extension flag, age and the two bounds.
inline constexpr std::uint32_t TT_REPORTED_FLAGS = TT_EXTENDED | TT_AGE | TT_EXACT;

// The table and everything that belongs to it. It holds 2^e + 3 entries,
// so a probe window of three consecutive slots can start at the last hashed
// index without wrapping; it is allocated once at start-up and kept until
// the process ends.
struct TranspositionTable {
    TTEntry *entries = nullptr;
    std::uint32_t count = 0;
    std::uint32_t age = 2u << 20;          // age of the running search, in bits 20-22 (1..7)
    std::uint32_t previousAge = 1u << 20;  // age of the search before
    TTEntry spare = {};                    // handed out when no slot of a window may be taken
};

extern TranspositionTable transpositionTable;

// Allocates the table zero-filled, logging its size first; false when the
// memory is not available.
bool allocate_transposition_table(std::uint32_t entries);

// Replaces the table by an empty one of `entries` entries. When that much
// memory is not available the old table is kept (emptied) and false is
// returned.
bool resize_transposition_table(std::uint32_t entries);

// Empties every entry in place: the table keeps its memory, so the next
// search does not fault its pages in again one by one.
void clear_transposition_table();

// A decoded result. No result: move 0, flags 0, score -32768, depth -16.
struct TTResult {
    int score;
    int depth;            // sixteenths of a ply
    std::uint32_t flags;  // TT_REPORTED_FLAGS bits
    std::uint32_t move;   // identity bits, 0 = none
};

// Finds or claims the slot of a key; never fails. A slot whose pairs do
// not agree with each other (a torn entry) holds no key.
TTEntry *tt_lookup(std::uint32_t keyLow, std::uint32_t keyHigh);

struct SearchThread;

// Looks the position of the thread's current ply record up, remembers the
// slot in the record and reports its current result (mate scores made
// root-relative).
TTResult tt_probe(SearchThread &t);

// The saved previous-iteration result of the slot the thread's current
// record last looked up, without a new lookup.
TTResult tt_probe_previous(const SearchThread &t);

// Writes the result of the thread's current record into its slot, tagged
// with the thread's iteration. flags: TT_LOWER and/or TT_UPPER, optionally
// TT_EXTENDED; ordering bits of move are dropped.
void tt_store(const SearchThread &t, int score, int depth, std::uint32_t flags, std::uint32_t move);

// A new search: the age goes up by one, wrapping from 7 to 1.
void advance_tt_age();

// Shares of the entries that are in use, and in use by the current search,
// over the first `sample` entries (keys spread evenly over the table, so a
// part stands for the whole without reading all of it).
struct TTUsage {
    double total;
    double current;
};
inline constexpr std::uint32_t kWholeTable = UINT32_MAX;
TTUsage tt_usage(std::uint32_t sample = kWholeTable);

// Per mille of a sample of the first thousand entries that hold a result of
// the running search: a cheap measure of how full the table is.
int tt_hashfull();

// The slot index a key starts its window at (for tests and diagnostics).
std::uint32_t tt_index(std::uint32_t keyLow);

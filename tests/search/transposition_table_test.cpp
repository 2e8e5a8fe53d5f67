// The replacement rule, mate-score conversion, store refusal and the saved
// copy of the previous iteration, on the real table; and the table shared
// by several search threads: an entry whose parts come from different
// writes is never taken for a result.
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "board/endgame_probe.h"
#include "search_fixture.h"

namespace {

constexpr std::uint32_t age_bits(int age) { return static_cast<std::uint32_t>(age) << 20; }

// Fills a slot as if an earlier search had stored a result there.
void occupy(TTEntry &slot, std::uint32_t keyLow, int depthField, std::uint32_t age) {
    tt_set_entry_words(slot, {keyLow, 0xABCD0000u + keyLow, age | TT_LOWER | 0x123,
                              32768u | (static_cast<std::uint32_t>(depthField) << 16), 0, 0});
}

class TranspositionTableTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        set_up(START_POSITION_EPD);
        transpositionTable.age = age_bits(3);
        transpositionTable.previousAge = age_bits(2);
    }
};

struct ReplacementCase {
    const char *name;
    int depth[3];
    int age[3];
    int victim;
};

TEST_F(TranspositionTableTest, ReplacementPicksTheShallowestOldestSlotLaterOnTies) {
    const ReplacementCase cases[] = {
        {"current age 100/80/80: the later of the ties", {100, 80, 80}, {3, 3, 3}, 2},
        {"old 100 before current 40 (100 < 104)", {100, 40, 200}, {5, 3, 3}, 0},
        {"current 30 before old 100 (94 < 100)", {100, 30, 200}, {5, 3, 3}, 1},
        {"previous age counts 32", {60, 40, 200}, {2, 3, 3}, 0},
    };
    const std::uint32_t base = 1000;
    for (const auto &c : cases) {
        clear_transposition_table();
        for (int i = 0; i < 3; ++i)
            occupy(transpositionTable.entries[base + i], base + 7 + i, c.depth[i],
                   age_bits(c.age[i]));
        TTEntry *slot = tt_lookup(base, 0x55);
        EXPECT_EQ(slot, &transpositionTable.entries[base + c.victim]) << c.name;
        const TTWords words = tt_entry_words(*slot);
        EXPECT_EQ(words[0], base);
        EXPECT_EQ(words[1], 0x55u);
        EXPECT_EQ(words[2] | words[3] | words[4] | words[5], 0u) << c.name;
    }
}

// Each slot rates 1000 + 64, too much to give up, so the caller gets the spare entry to write to
// and the three deep results stay.
TEST_F(TranspositionTableTest, DeepCurrentSlotsLeaveOnlyTheSpareEntry) {
    const std::uint32_t base = 2000;
    for (int i = 0; i < 3; ++i)
        occupy(transpositionTable.entries[base + i], base + 1 + i, 1000, age_bits(3));
    EXPECT_EQ(tt_lookup(base, 0x77), &transpositionTable.spare);
}

TEST_F(TranspositionTableTest, TheLastIndexUsesTheExtraEntriesWithoutWrapping) {
    const std::uint32_t last = transpositionTable.count - 4;
    EXPECT_EQ(tt_index(0xFFFFFFFFu), last);
    for (int i = 0; i < 3; ++i)
        occupy(transpositionTable.entries[last + i], 0x12340000u + i, 10 + i, age_bits(3));
    TTEntry *slot = tt_lookup(0xFFFFFFFFu, 1);
    EXPECT_EQ(slot, &transpositionTable.entries[last]);  // lowest rating: depth field 10
}

TEST_F(TranspositionTableTest, ALookupClaimsTheSlotAtOnce) {
    TTResult first = tt_probe(searchThread);
    EXPECT_EQ(first.move, 0u);
    EXPECT_EQ(first.score, -32768);
    EXPECT_EQ(first.depth, -16);
    EXPECT_EQ(first.flags, 0u);
    TTEntry *slot = current_record(position).ttEntry;
    TTResult again = tt_probe(searchThread);
    EXPECT_EQ(current_record(position).ttEntry, slot);
    EXPECT_EQ(again.score, -32768);
    TTUsage usage = tt_usage();
    EXPECT_DOUBLE_EQ(usage.total, 1.0 / transpositionTable.count);  // claimed, so in use
    EXPECT_DOUBLE_EQ(usage.current, 0.0);                           // but no age bits yet
}

TEST_F(TranspositionTableTest, MateScoresAreStoredRelativeToThePosition) {
    position.searchPly = 5;
    tt_probe(searchThread);
    searchThread.iteration = 1;
    tt_store(searchThread, 32700, 32, TT_EXACT, 0x1C4);
    EXPECT_EQ(tt_probe(searchThread).score, 32700);
    position.searchPly = 2;
    TTResult atTwo = tt_probe(searchThread);
    EXPECT_EQ(atTwo.score, 32703);
    EXPECT_EQ(atTwo.move, 0x1C4u);
    EXPECT_EQ(atTwo.depth, 32);
    EXPECT_EQ(atTwo.flags & TT_AGE, transpositionTable.age);
    // Bounds too: a mate bound read five plies deeper is a mate five plies
    // further away, never a nearer one.
    tt_store(searchThread, 32700, 32, TT_LOWER, 0x1C4);
    position.searchPly = 7;
    EXPECT_EQ(tt_probe(searchThread).score, 32695);
    tt_store(searchThread, -32700, 32, TT_UPPER, 0x1C4);
    position.searchPly = 3;
    EXPECT_EQ(tt_probe(searchThread).score, -32704);
    position.searchPly = 0;
}

TEST_F(TranspositionTableTest, AShallowResultOfAnotherKindDoesNotReplaceADeepOne) {
    searchThread.iteration = 1;
    tt_probe(searchThread);
    tt_store(searchThread, 50, 80, TT_EXACT, 0x1C4);
    tt_probe(searchThread);
    tt_store(searchThread, 10, 16, TT_UPPER, 0x10C);
    TTResult kept = tt_probe(searchThread);
    EXPECT_EQ(kept.score, 50);
    EXPECT_EQ(kept.depth, 80);
    tt_store(searchThread, 20, 16, TT_EXACT, 0x10C);
    TTResult replaced = tt_probe(searchThread);
    EXPECT_EQ(replaced.score, 20);
    EXPECT_EQ(replaced.depth, 16);
}

TEST_F(TranspositionTableTest, ThePreviousIterationsResultIsSavedByTag) {
    struct TagCase {
        int heldTag;
        bool saved;
        bool kept;
    };
    const TagCase cases[] = {
        {0, true, false}, {1, false, true}, {2, false, false}, {3, false, false}};
    for (const auto &c : cases) {
        tt_probe(searchThread);
        TTEntry *slot = current_record(position).ttEntry;
        TTWords words = tt_entry_words(*slot);
        words[2] = TT_LOWER | age_bits(3) |
                   (static_cast<std::uint32_t>(c.heldTag) << TT_TAG_SHIFT) | 0x1C4;
        words[3] = (32768u + 40) | (100u << 16);
        words[4] = TT_UPPER | 0x10C;
        words[5] = (32768u - 7) | (90u << 16);
        tt_set_entry_words(*slot, words);
        searchThread.iteration = 5;  // tag 1
        tt_store(searchThread, 60, 48, TT_EXACT, 0x3CC);
        TTResult previous = tt_probe_previous(searchThread);
        if (c.saved) {
            EXPECT_EQ(previous.move, 0x1C4u) << c.heldTag;
            EXPECT_EQ(previous.score, 40);
        } else if (c.kept) {
            EXPECT_EQ(previous.move, 0x10Cu) << c.heldTag;
            EXPECT_EQ(previous.score, -7);
        } else {
            EXPECT_EQ(previous.move, 0u) << c.heldTag;
            EXPECT_EQ(previous.score, -32768);
        }
        EXPECT_EQ(tt_probe(searchThread).score, 60);
    }
}

// A new size gives an empty table of that many entries that works as
// before; the fill level counts entries of the running search only.
TEST_F(TranspositionTableTest, ResizingAndTheFillLevel) {
    const std::uint32_t original = transpositionTable.count;
    occupy(transpositionTable.entries[5], 5, 80, age_bits(3));
    tt_probe(searchThread);  // the root record now remembers a slot of the old table
    ASSERT_TRUE(resize_transposition_table((1u << 12) + 3));
    tt_store(searchThread, 50, 48, TT_EXACT,
             0x3CC);  // no slot looked up in the new table: nothing stored
    EXPECT_EQ(tt_probe(searchThread).score, -32768);
    EXPECT_EQ(transpositionTable.count, (1u << 12) + 3);
    EXPECT_EQ(tt_hashfull(), 0);
    for (int i = 0; i < 250; ++i)
        occupy(transpositionTable.entries[i], std::uint32_t(i + 1), 80, age_bits(3));
    for (int i = 250; i < 400; ++i)
        occupy(transpositionTable.entries[i], std::uint32_t(i + 1), 80, age_bits(2));
    EXPECT_EQ(tt_hashfull(), 250);
    tt_probe(searchThread);
    tt_store(searchThread, 60, 48, TT_EXACT, 0x3CC);
    EXPECT_EQ(tt_probe(searchThread).score, 60);
    ASSERT_TRUE(resize_transposition_table(original));
    EXPECT_EQ(transpositionTable.count, original);
    EXPECT_EQ(tt_hashfull(), 0);
}

// Another thread's write that landed over part of this entry (its result
// under this position's key, or its saved copy) leaves an entry that holds
// no key: the position finds no result, and no move, in it.
TEST_F(TranspositionTableTest, ATornEntryIsNoResult) {
    enum class Torn { Current, Saved, Key };
    for (const Torn torn : {Torn::Current, Torn::Saved, Torn::Key}) {
        clear_transposition_table();
        searchThread.iteration = 1;
        tt_probe(searchThread);
        tt_store(searchThread, 75, 64, TT_EXACT, 0x1C4);
        TTEntry *slot = current_record(position).ttEntry;
        ASSERT_EQ(tt_probe(searchThread).move, 0x1C4u);
        const std::uint64_t foreign = (std::uint64_t{(32768u + 300) | (96u << 16)} << 32) |
                                      TT_EXACT | transpositionTable.age | 0x3CC;
        if (torn == Torn::Current)
            slot->current = foreign;
        else if (torn == Torn::Saved)
            slot->saved = foreign;
        else
            slot->keyCheck ^= std::uint64_t{0x5A5A} << 40;
        const TTResult seen = tt_probe(searchThread);
        EXPECT_EQ(seen.move, 0u) << int(torn);
        EXPECT_EQ(seen.score, -32768) << int(torn);
        EXPECT_EQ(seen.depth, -16) << int(torn);
        // The lookup has claimed a slot afresh; a store there reads back.
        tt_store(searchThread, 20, 32, TT_LOWER, 0x10C);
        EXPECT_EQ(tt_probe(searchThread).move, 0x10Cu) << int(torn);
    }
}

// What one test thread searches with: a position whose root record it
// points at one key after another, and the thread's own memories.
struct TableWriter {
    Position position = {};
    EvalMemory evalMemory = {};
    EndgameProbeMemory probeMemory = {};
    RootMoves rootMoves = {};
    SearchThread thread{position, evalMemory, probeMemory, rootMoves, false, 1};
};

// The move and score every writer stores for a key: a read that pairs one
// key's result with another's key shows at once.
Move move_for(HashKey key) { return Move(key % 4093 + 1) & TT_MOVE; }
int score_for(HashKey key) { return int(key % 2001) - 1000; }

// Several threads store and read the results of a few positions in the
// same small windows at once. Every result a read gives is the result of
// the position read, never a mixture of two writes.
TEST_F(TranspositionTableTest, ConcurrentWritersNeverMixTheirEntries) {
    constexpr int kWriters = 4;
    constexpr int kRounds = 100000;
    std::vector<HashKey> keys;
    std::mt19937_64 random(12345);
    for (int i = 0; i < 48; ++i)
        keys.push_back(random() & ~HashKey{0xFFFF});  // few windows: slots are fought over
    clear_transposition_table();
    std::vector<std::unique_ptr<TableWriter>> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(std::make_unique<TableWriter>());
    std::vector<int> mixed(kWriters, 0), hits(kWriters, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            TableWriter &writer = *writers[std::size_t(w)];
            std::mt19937_64 pick(std::uint64_t(w) + 1);
            for (int round = 0; round < kRounds; ++round) {
                const HashKey key = keys[pick() % keys.size()];
                writer.position.plyStack[0].hashKey = key;
                writer.thread.iteration = round;
                const TTResult found = tt_probe(writer.thread);
                if (found.move != 0) {
                    ++hits[std::size_t(w)];
                    if (found.move != move_for(key) || found.score != score_for(key))
                        ++mixed[std::size_t(w)];
                }
                tt_store(writer.thread, score_for(key), int(pick() % 200), TT_EXACT, move_for(key));
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(mixed[std::size_t(w)], 0) << "writer " << w;
        EXPECT_GT(hits[std::size_t(w)], 0) << "writer " << w;
    }
}

TEST_F(TranspositionTableTest, AgesWrapFromSevenToOne) {
    // Age 0 is skipped: a slot that was only claimed has zero age bits and would otherwise pass
    // for one of the running search.
    transpositionTable.age = age_bits(6);
    advance_tt_age();
    EXPECT_EQ(transpositionTable.age, age_bits(7));
    advance_tt_age();
    EXPECT_EQ(transpositionTable.age, age_bits(1));
    EXPECT_EQ(transpositionTable.previousAge, age_bits(7));
}

}  // namespace

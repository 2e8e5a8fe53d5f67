// The replacement rule, mate-score conversion, store refusal and the saved
// copy of the previous iteration, on the real table.
#include "search_fixture.h"

namespace {

constexpr std::uint32_t age_bits(int age) { return static_cast<std::uint32_t>(age) << 20; }

// Fills a slot as if an earlier search had stored a result there.
void occupy(TTEntry &slot, std::uint32_t keyLow, int depthField, std::uint32_t age) {
    slot.words[0] = keyLow;
    slot.words[1] = 0xABCD0000u + keyLow;
    slot.words[2] = age | TT_LOWER | 0x123;
    slot.words[3] = 32768u | (static_cast<std::uint32_t>(depthField) << 16);
    slot.words[4] = slot.words[5] = 0;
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
        EXPECT_EQ(slot->words[0], base);
        EXPECT_EQ(slot->words[1], 0x55u);
        EXPECT_EQ(slot->words[2] | slot->words[3] | slot->words[4] | slot->words[5], 0u) << c.name;
    }
}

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
    TTResult first = tt_probe();
    EXPECT_EQ(first.move, 0u);
    EXPECT_EQ(first.score, -32768);
    EXPECT_EQ(first.depth, -16);
    EXPECT_EQ(first.flags, 0u);
    TTEntry *slot = current_record().ttEntry;
    TTResult again = tt_probe();
    EXPECT_EQ(current_record().ttEntry, slot);
    EXPECT_EQ(again.score, -32768);
    TTUsage usage = tt_usage();
    EXPECT_DOUBLE_EQ(usage.total, 1.0 / transpositionTable.count);  // claimed, so in use
    EXPECT_DOUBLE_EQ(usage.current, 0.0);                           // but no age bits yet
}

TEST_F(TranspositionTableTest, MateScoresAreStoredRelativeToThePosition) {
    position.searchPly = 5;
    tt_probe();
    searchThread.iteration = 1;
    tt_store(32700, 32, TT_EXACT, 0x1C4);
    EXPECT_EQ(tt_probe().score, 32700);
    position.searchPly = 2;
    TTResult atTwo = tt_probe();
    EXPECT_EQ(atTwo.score, 32703);
    EXPECT_EQ(atTwo.move, 0x1C4u);
    EXPECT_EQ(atTwo.depth, 32);
    EXPECT_EQ(atTwo.flags & TT_AGE, transpositionTable.age);
    // Bounds too: a mate bound read five plies deeper is a mate five plies
    // further away, never a nearer one.
    tt_store(32700, 32, TT_LOWER, 0x1C4);
    position.searchPly = 7;
    EXPECT_EQ(tt_probe().score, 32695);
    tt_store(-32700, 32, TT_UPPER, 0x1C4);
    position.searchPly = 3;
    EXPECT_EQ(tt_probe().score, -32704);
    position.searchPly = 0;
}

TEST_F(TranspositionTableTest, AShallowResultOfAnotherKindDoesNotReplaceADeepOne) {
    searchThread.iteration = 1;
    tt_probe();
    tt_store(50, 80, TT_EXACT, 0x1C4);
    tt_probe();
    tt_store(10, 16, TT_UPPER, 0x10C);
    TTResult kept = tt_probe();
    EXPECT_EQ(kept.score, 50);
    EXPECT_EQ(kept.depth, 80);
    tt_store(20, 16, TT_EXACT, 0x10C);
    TTResult replaced = tt_probe();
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
        tt_probe();
        TTEntry *slot = current_record().ttEntry;
        slot->words[2] = TT_LOWER | age_bits(3) |
                         (static_cast<std::uint32_t>(c.heldTag) << TT_TAG_SHIFT) | 0x1C4;
        slot->words[3] = (32768u + 40) | (100u << 16);
        slot->words[4] = TT_UPPER | 0x10C;
        slot->words[5] = (32768u - 7) | (90u << 16);
        searchThread.iteration = 5;  // tag 1
        tt_store(60, 48, TT_EXACT, 0x3CC);
        TTResult previous = tt_probe_previous();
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
        EXPECT_EQ(tt_probe().score, 60);
    }
}

// A new size gives an empty table of that many entries that works as
// before; the fill level counts entries of the running search only.
TEST_F(TranspositionTableTest, ResizingAndTheFillLevel) {
    const std::uint32_t original = transpositionTable.count;
    occupy(transpositionTable.entries[5], 5, 80, age_bits(3));
    tt_probe();  // the root record now remembers a slot of the old table
    ASSERT_TRUE(resize_transposition_table((1u << 12) + 3));
    tt_store(50, 48, TT_EXACT, 0x3CC);  // no slot looked up in the new table: nothing stored
    EXPECT_EQ(tt_probe().score, -32768);
    EXPECT_EQ(transpositionTable.count, (1u << 12) + 3);
    EXPECT_EQ(tt_hashfull(), 0);
    for (int i = 0; i < 250; ++i)
        occupy(transpositionTable.entries[i], std::uint32_t(i + 1), 80, age_bits(3));
    for (int i = 250; i < 400; ++i)
        occupy(transpositionTable.entries[i], std::uint32_t(i + 1), 80, age_bits(2));
    EXPECT_EQ(tt_hashfull(), 250);
    tt_probe();
    tt_store(60, 48, TT_EXACT, 0x3CC);
    EXPECT_EQ(tt_probe().score, 60);
    ASSERT_TRUE(resize_transposition_table(original));
    EXPECT_EQ(transpositionTable.count, original);
    EXPECT_EQ(tt_hashfull(), 0);
}

TEST_F(TranspositionTableTest, AgesWrapFromSevenToOne) {
    transpositionTable.age = age_bits(6);
    advance_tt_age();
    EXPECT_EQ(transpositionTable.age, age_bits(7));
    advance_tt_age();
    EXPECT_EQ(transpositionTable.age, age_bits(1));
    EXPECT_EQ(transpositionTable.previousAge, age_bits(7));
}

}  // namespace

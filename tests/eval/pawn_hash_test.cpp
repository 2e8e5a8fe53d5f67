// The pawn hash must be invisible: a hit gives exactly what a fresh
// computation gives, whatever else the table holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "eval_test_support.h"
#include "test_setup.h"

namespace {

const char *const kFormations[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2NBPN2/PP3PPP/R2QK2R w KQkq -",
    "8/5pk1/6p1/3P4/8/6P1/5PK1/8 b - -",
    "4k3/8/2p5/1pP5/1P6/8/8/4K3 w - -",
    "8/1p3k2/p7/P1P5/8/8/5K2/8 w - -",
    "4k3/8/8/8/8/8/4P3/4K3 w - -",
    "r3k3/p1p5/1p6/1P1p4/P2P4/8/2P5/4K2R w Kq -",
};

// A table of one bucket: every formation competes for the same four slots.
class PawnHash : public ::testing::Test {
protected:
    void SetUp() override {
        init_eval_tests();
        if (!evalMemory.pawnHash.entries) {
            ASSERT_TRUE(allocate_pawn_hash(evalMemory.pawnHash, 1));
        }
        clear_pawn_hash(evalMemory.pawnHash);
        use_pawn_hash(evalMemory.pawnHash, true);
    }
    void TearDown() override { use_pawn_hash(evalMemory.pawnHash, true); }
};

TEST_F(PawnHash, HitScoresExactlyLikeAFreshComputation) {
    for (const char *fen : kFormations) {
        start_game_or_fail(fen);
        clear_pawn_hash(evalMemory.pawnHash);
        const int fresh = evaluate_current();
        const int hit = evaluate_current();
        clear_pawn_hash(evalMemory.pawnHash);
        const int again = evaluate_current();
        EXPECT_EQ(fresh, hit) << fen;
        EXPECT_EQ(fresh, again) << fen;
    }
}

TEST_F(PawnHash, EntriesSurviveCompetitionForTheBucket) {
    // Evaluate every formation twice over, so later ones push earlier ones
    // out of the four slots; each score must match the table-less score.
    for (int round = 0; round < 2; ++round) {
        for (const char *fen : kFormations) {
            start_game_or_fail(fen);
            use_pawn_hash(evalMemory.pawnHash, false);
            const int without = evaluate_current();
            use_pawn_hash(evalMemory.pawnHash, true);
            EXPECT_EQ(evaluate_current(), without) << fen;
            PawnEntry fresh;
            compute_pawn_entry(position, current_record(position), fresh);
            EXPECT_EQ(
                std::memcmp(&fresh,
                            &pawn_entry(evalMemory.pawnHash, position, current_record(position)),
                            sizeof fresh),
                0)
                << fen;
        }
    }
}

TEST_F(PawnHash, ClearingEmptiesEverySlot) {
    start_game_or_fail(kFormations[1]);
    evaluate_current();
    clear_pawn_hash(evalMemory.pawnHash);
    for (uint32_t i = 0; i < evalMemory.pawnHash.slots; ++i) {
        EXPECT_EQ(evalMemory.pawnHash.entries[i].keyLow, 0u);
        EXPECT_EQ(evalMemory.pawnHash.entries[i].keyHigh, 0u);
    }
}

}  // namespace

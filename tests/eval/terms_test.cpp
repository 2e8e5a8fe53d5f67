// Hand-checked values of single terms, each in a position built so that
// the term under test is the only one of its kind that fires.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board/position.h"
#include "eval/eval_weights.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "eval_test_support.h"
#include "test_setup.h"

namespace {

// The pawn hash halves its structure sum, rounding towards zero.
int halved(int x) { return x >= 0 ? x >> 1 : -((-x) >> 1); }

EvalBreakdown breakdown(const char *fen) {
    start_game_or_fail(fen);
    EvalBreakdown b{};
    evaluate_with_breakdown(position, evalMemory, current_record(position), b);
    return b;
}

TEST(Terms, LonePassedPawn) {
    // e2 is one isolated pawn on an open file, against none on Black's
    // side: the structure is half of Black's penalties for none (index 0)
    // less White's for one. Its support
    // index: 14 + 8 + distance(Ke8, e3) 5 - distance(Ke1, e3) 2 = 25, so it
    // earns passedPawn[25][6 ranks to go], less 2 for e7 under the black
    // king's control alone. The bare black king costs loneKingTable[e8] = 32
    // and can never win (damping 64).
    const EvalWeights &w = evalWeights;
    const EvalBreakdown b = breakdown("4k3/8/8/8/8/8/4P3/4K3 w - -");
    EXPECT_EQ(b.pawns,
              halved(w.isolated[0] + w.isolatedOpen[0] - w.isolated[1] - w.isolatedOpen[1]));
    EXPECT_EQ(b.passedPawns, w.passedPawn[25][6] - 2);
    EXPECT_EQ(b.endgame, 32);
    EXPECT_EQ(b.dampingBlack, 64);
    EXPECT_EQ(b.dampingWhite, 0);
}

TEST(Terms, UnstoppablePawn) {
    // a2 needs six moves and the black king seven to reach a8 in the race's
    // count: runnerBonus[6] = 710, and the pawn's path gains 1 for the white
    // king's guard on a2. With Black to move the king is one move closer and
    // the pawn gets only its ordinary bonus.
    EXPECT_EQ(breakdown("7k/8/8/8/8/8/P7/K7 w - -").passedPawns, 711);
    EXPECT_LT(breakdown("7k/8/8/8/8/8/P7/K7 b - -").passedPawns, 100);
}

TEST(Terms, DoubledPawn) {
    // c2, d2, d3: d2 and d3 pay doubled[2] each; c2 and d2 earn pawnChain
    // each for a defended stop square; three pawns against none weigh
    // pawnCountBalance = +44.
    const EvalWeights &w = evalWeights;
    EXPECT_EQ(breakdown("6k1/8/8/8/8/3P4/2PP4/6K1 w - -").pawns,
              halved(44 + 2 * w.pawnChain - 2 * w.doubled[2]));
    // Doubled and isolated: only the isolated penalties of two isolated
    // pawns on an open file (against Black's for none), with the +20
    // balance of two pawns.
    EXPECT_EQ(breakdown("6k1/8/8/8/8/3P4/3P4/6K1 w - -").pawns,
              halved(20 + w.isolated[0] + w.isolatedOpen[0] - w.isolated[2] - w.isolatedOpen[2]));
}

TEST(Terms, RookOnOpenFile) {
    // No pawn on the d-file: the open-file weight, and the bonus for a file
    // without enemy pawns too; the seventh-rank form when d7 is the rook's
    // and no black piece covers it.
    const EvalWeights &w = evalWeights;
    EXPECT_EQ(breakdown("4k3/pp4pp/8/8/8/8/PP4PP/3RK3 w - -").pieces,
              w.rookOpenFile + w.rookFullyOpenFile);
    EXPECT_EQ(breakdown("6k1/pp4pp/8/8/8/8/PP4PP/3RK3 w - -").pieces,
              w.rookOpenFileSeventh + w.rookFullyOpenFile);
}

TEST(Terms, MobilityCountsTheSafeSquaresOfEachPiece) {
    // Each piece scores its type's weight for the number of safe squares it
    // reaches (not holding an own piece, not guarded by an enemy pawn).
    // Black's pieces count against White.
    const EvalWeights &w = evalWeights;
    struct Case {
        const char *fen;
        int mobility;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - -", w.mobilityRook[10]},   // a2-a8, b1-d1
        {"4k3/8/8/8/8/1p6/8/R3K3 w - -", w.mobilityRook[9]},  // a2 is guarded by b3
        {"4k3/8/8/8/8/8/P7/R3K3 w - -", w.mobilityRook[3]},   // a2 holds its own pawn
        {"r3k3/8/8/8/8/8/8/4K3 w - -", -w.mobilityRook[10]},
        {"4k3/8/8/8/8/8/8/N3K3 w - -", w.mobilityKnight[2]},  // b3, c2 from the corner
        {"4k3/8/8/8/3N4/8/8/4K3 w - -", w.mobilityKnight[8]},
        // Two knights count apart: one in the corner, one in the centre.
        {"4k3/8/8/8/3N4/8/8/N3K3 w - -", w.mobilityKnight[2] + w.mobilityKnight[8]},
    };
    for (const Case &c : cases)
        EXPECT_EQ(breakdown(c.fen).mobility, c.mobility) << c.fen;
}

TEST(Terms, KingShelterHole) {
    // Against a queen (9 units) the king's exposure is its square's base
    // value plus the shelter count, 0 behind an intact shield; a missing
    // g-pawn in front of Kg1 makes the count 2. White has no pieces, so
    // Black's king is not weighed.
    const EvalWeights &w = evalWeights;
    const int base = w.kingShelterBase[6];
    auto loss = [&](int exposure) { return (9 * exposure * w.kingExposureScale) >> 8; };
    EXPECT_EQ(breakdown("q5k1/1p3ppp/8/8/8/8/5PPP/6K1 w - -").kingSafety, -loss(base));
    EXPECT_EQ(breakdown("q5k1/1p3ppp/8/8/8/8/5P1P/6K1 w - -").kingSafety, -loss(base + 2));
}

TEST(Terms, DrawishMaterial) {
    // A knight cannot mate: both sides damped to 16/256.
    EvalBreakdown b = breakdown("8/8/4k3/8/8/3N4/8/4K3 w - -");
    EXPECT_EQ(b.dampingWhite, 64);
    EXPECT_EQ(b.dampingBlack, 64);
    EXPECT_GT(b.unscaled, 0);
    EXPECT_EQ(b.whiteView, (16 * b.unscaled) >> 8);
    // Opposite bishops, each side's pieces being the bishop alone: 16 each.
    b = breakdown("8/5p2/4k3/2b5/8/3B4/5P2/4K3 w - -");
    EXPECT_EQ(b.dampingWhite, 16);
    EXPECT_EQ(b.dampingBlack, 16);
}

TEST(Terms, StalematedBareKingDampsEverything) {
    const EvalBreakdown b = breakdown("7k/5Q2/6K1/8/8/8/8/8 b - -");
    EXPECT_EQ(b.dampingWhite, 64);
    EXPECT_EQ(b.dampingBlack, 64);
}

TEST(Terms, KnightAndBishopDriveTheKingToTheRightCorner) {
    // Light bishop: the lone king is worst off near h1 / a8.
    // 8 * bishopKnightMateTable: 640 in h1, 0 in a1.
    const EvalBreakdown right = breakdown("8/8/8/8/8/6K1/4N3/5B1k w - -");
    const EvalBreakdown wrong = breakdown("8/8/8/8/8/1K6/3N4/kB6 w - -");
    EXPECT_GE(right.endgame - wrong.endgame, 600);
    EXPECT_EQ(right.dampingBlack, 64);
    EXPECT_EQ(right.dampingWhite, 0);
}

}  // namespace

namespace {

// The final step bounds the score by a database result of the position;
// the unverified results (+3) count the same, library errors leave it alone.
TEST(Terms, DatabaseResultBoundsTheScore) {
    const char *fen = "8/5pk1/6p1/3P4/8/6P1/5PK1/8 w - -";
    start_game_or_fail(fen);
    EvalBreakdown plain{};
    evaluate_with_breakdown(position, evalMemory, current_record(position), plain);
    ASSERT_EQ(plain.dampingWhite, 0);
    ASSERT_EQ(plain.dampingBlack, 0);
    struct Case {
        int result;
        int low, high;
    };
    const Case cases[] = {
        {1, 200, 32000},   {4, 200, 32000}, {0, -32000, -200},
        {3, -32000, -200}, {2, -35, 35},    {5, -35, 35},
    };
    for (const Case &c : cases) {
        current_record(position).probeResult = c.result;
        const int s = evaluate_current();
        EXPECT_GE(s, c.low) << c.result;
        EXPECT_LE(s, c.high) << c.result;
    }
    for (int error : {8, 9, 10}) {
        current_record(position).probeResult = error;
        EvalBreakdown b{};
        evaluate_with_breakdown(position, evalMemory, current_record(position), b);
        EXPECT_EQ(b.whiteView, b.unscaled) << error;
    }
    current_record(position).probeResult = 7;
}

TEST(Terms, DrawKeepsAnEighthOfASmallScore) {
    // K+P against K sums to a pawn or two before scaling; an exact draw
    // leaves an eighth of it, of which only a quarter above 15 counts, the
    // same for the colour mirror.
    auto drawn = [](int unscaled) {
        const int eighth = std::abs(unscaled) / 8;
        return eighth <= 15 ? eighth : ((eighth - 15) >> 2) + 15;
    };
    for (const char *fen : {"4k3/8/8/8/8/8/4P3/4K3 w - -", "4k3/4p3/8/8/8/8/8/4K3 b - -"}) {
        start_game_or_fail(fen);
        current_record(position).probeResult = 2;
        EvalBreakdown b{};
        evaluate_with_breakdown(position, evalMemory, current_record(position), b);
        EXPECT_GT(std::abs(b.unscaled), 80) << fen;
        EXPECT_LT(std::abs(b.unscaled), 200) << fen;
        EXPECT_EQ(std::abs(b.whiteView), drawn(b.unscaled)) << fen;
        EXPECT_EQ(b.sideToMove, drawn(b.unscaled)) << fen;
    }
}

TEST(Terms, WinBonusIsLargerWhenTheRootKnowsTheWin) {
    start_game_or_fail("8/8/4k3/8/8/8/3QK3/8 w - -");
    current_record(position).probeResult = 1;
    const int rootKnows = evaluate_current();
    position.plyStack[0].probeResult = 7;
    position.plyStack[1] = position.plyStack[0];
    position.plyStack[1].probeResult = 1;
    position.ply = 1;
    const int onlyHere = evaluate_current();
    position.ply = 0;
    EXPECT_GT(rootKnows, onlyHere);
    EXPECT_GE(onlyHere, 200);
}

}  // namespace

// Hand-checked values of single terms, each in a position built so that
// the term under test is the only one of its kind that fires.
#include <gtest/gtest.h>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "eval_test_support.h"

namespace {

EvalBreakdown breakdown(const char *fen) {
  setup_or_fail(fen);
  EvalBreakdown b{};
  evaluate_with_breakdown(current_record(), b);
  return b;
}

TEST(Terms, LonePassedPawn) {
  // e2 is isolated on an open file: (0 - 12 - 5) / 2 = -8 for the structure.
  // Its bonus: 14 + 8 + distance(Ke8, e3) 5 - distance(Ke1, e3) 2 = 25,
  // passedPawnBonus[25][6 ranks to go] = 20, less 2 for e7 under the black
  // king's control alone. The bare black king costs loneKingTable[e8] = 32
  // and can never win (damping 64).
  const EvalBreakdown b = breakdown("4k3/8/8/8/8/8/4P3/4K3 w - -");
  EXPECT_EQ(b.pawns, -8);
  EXPECT_EQ(b.passedPawns, 18);
  EXPECT_EQ(b.endgame, 32);
  EXPECT_EQ(b.dampingBlack, 64);
  EXPECT_EQ(b.dampingWhite, 0);
}

TEST(Terms, DoubledPawn) {
  // c2, d2, d3: d2 and d3 pay doubledPenalty[2] = 4 each; c2 and d2 earn 2
  // each for a defended stop square; three pawns against none weigh
  // pawnCountBalance = +44. (44 + 2 - 4 + 2 - 4) / 2 = 20.
  EXPECT_EQ(breakdown("6k1/8/8/8/8/3P4/2PP4/6K1 w - -").pawns, 20);
  // Doubled and isolated: only the isolated penalties, 24 + 10 for two
  // isolated pawns on an open file, with the +20 balance of two pawns.
  EXPECT_EQ(breakdown("6k1/8/8/8/8/3P4/3P4/6K1 w - -").pawns, (20 - 24 - 10) / 2);
}

TEST(Terms, RookOnOpenFile) {
  // No white pawn on the d-file: +4; +9 when d7 is the rook's and no black
  // piece covers it.
  EXPECT_EQ(breakdown("4k3/pp4pp/8/8/8/8/PP4PP/3RK3 w - -").pieces, 4);
  EXPECT_EQ(breakdown("6k1/pp4pp/8/8/8/8/PP4PP/3RK3 w - -").pieces, 9);
}

TEST(Terms, KingShelterHole) {
  // Against a queen (9 units) a missing g-pawn in front of Kg1 makes the
  // shelter count 2: 9 * 2 / 4 = 4 points.
  EXPECT_EQ(breakdown("q5k1/1p3ppp/8/8/8/8/5PPP/6K1 w - -").kingSafety, 0);
  EXPECT_EQ(breakdown("q5k1/1p3ppp/8/8/8/8/5P1P/6K1 w - -").kingSafety, -4);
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

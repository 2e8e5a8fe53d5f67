// The operator table: each operator applied to hand-placed arguments on
// small boards whose answers can be worked out on paper.
#include "board_fixtures.h"

#include "rules/operators.h"
#include "rules/rule_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace morvexil;
using namespace fixtures;

namespace {

// Runs one operator on the given arguments (first argument deepest).
StackCell apply(const ProbeBoard &board, uint8_t opcode, std::vector<StackCell> args) {
    // Calls the operator the way a stack machine would, with the stack pointer one past the last
    // argument. The operator must leave its result in the first argument's cell and return the
    // address just after it, whether it took none, one, two or three arguments.
    const Operator &op = operatorTable[opcode];
    EXPECT_EQ(op.argumentCount, int32_t(args.size())) << op.name;
    StackCell stack[8] = {};
    std::copy(args.begin(), args.end(), stack);
    StackCell *top = op.evaluate(stack + args.size(), board);
    EXPECT_EQ(top, stack + 1) << op.name;
    return stack[0];
}

// A square argument goes in as its number, 0 to 63, in the low word of the cell.
StackCell S(const char *name) { return uint32_t(sq(name)); }
// The cast to uint32_t keeps a negative number in the low 32 bits with the upper half zero: I(-3)
// is 0xFFFFFFFD. Converting straight to a 64-bit cell would extend the sign into the upper half.
StackCell I(int32_t v) { return uint32_t(v); }
// One past h8: the value that stands for no square, both as an argument and as a result.
constexpr StackCell kNone = 64;

struct Case {
    const char *fen;
    uint8_t opcode;
    // In stack order, the first one deepest; the count must match the operator's argumentCount.
    std::vector<StackCell> args;
    StackCell expected;
};

// Each case gets a newly built board, so no case can affect the next.
void runCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        ProbeBoard b = boardFromFen(c.fen);
        StackCell got = apply(b, c.opcode, c.args);
        const Operator &op = operatorTable[c.opcode];
        // Square sets need all 64 bits compared. Other results live in the low word, and comparing
        // them as signed integers makes a failure print -2 and not 4294967294.
        if (op.resultType == kSquareSetValue)
            EXPECT_EQ(got, c.expected) << op.name << " on " << c.fen;
        else
            EXPECT_EQ(int32_t(uint32_t(got)), int32_t(uint32_t(c.expected)))
                << op.name << " on " << c.fen;
    }
}

const char *const kKnights = "7k/8/8/4n3/2N5/8/8/K7 w - -";  // Nc4 and ne5 attack each other
const char *const kRooks = "7k/8/8/8/8/8/8/KR2n1r1 w - -";
// Two bare kings, for operators whose answer depends on their arguments alone. White is to move,
// which matters to intWtmInc and intBtmInc.
const char *const kEmpty = "7k/8/8/8/8/8/8/K7 w - -";

}  // namespace

// Programs are byte strings that name operators by number, so inserting or reordering an entry
// would change the meaning of existing programs. Pinning the table size and names spread over its
// length catches such a shift.
TEST(Operators, TableShape) {
    ASSERT_EQ(operatorTable.size(), 131u);
    const std::pair<int, const char *> names[] = {{0, "sq0"},
                                                  {11, "sq11"},
                                                  {12, "wtm"},
                                                  {14, "QDraw"},
                                                  {20, "wouldBePassedW"},
                                                  {22, "setBB0"},
                                                  {33, "setBB11"},
                                                  {34, "boolNot"},
                                                  {45, "intNorm2"},
                                                  {47, "intGt0"},
                                                  {55, "intGt8"},
                                                  {56, "intEq0"},
                                                  {64, "intEq8"},
                                                  {79, "sqW_SEE"},
                                                  {95, "sqKnightDist2"},
                                                  {97, "sqPawnStopMarginHgh"},
                                                  {104, "sqRelDist"},
                                                  {111, "sqBPawnAtt"},
                                                  {113, "sqBAttackers"},
                                                  {118, "setSingleDiag"},
                                                  {125, "setSecondSq"},
                                                  {130, "setAndNot"}};
    for (auto [opcode, name] : names)
        EXPECT_STREQ(operatorTable[size_t(opcode)].name, name) << opcode;
    for (const Operator &op : operatorTable) {
        EXPECT_GE(op.argumentCount, 0);
        EXPECT_LE(op.argumentCount, 3);
        EXPECT_NE(op.evaluate, nullptr);
        // The auxiliary entry must be the same throughout the table, so the first operator serves
        // as the reference.
        EXPECT_EQ(op.auxiliary, operatorTable[0].auxiliary);
        // Unused argument slots must say kNoValue, so that a reader of the types cannot take a
        // leftover for a real argument.
        for (int i = op.argumentCount; i < 3; ++i)
            EXPECT_EQ(op.argumentTypes[i], kNoValue) << op.name;
    }
    // Samples of operators with mixed types, where swapping two arguments would be easy to miss.
    EXPECT_EQ(operatorTable[opSqKnightDist2].argumentTypes[0], kBooleanValue);
    EXPECT_EQ(operatorTable[opSetIsMember].argumentTypes[1], kSquareValue);
    EXPECT_EQ(operatorTable[opSqPieceXRay].resultType, kSquareSetValue);
}

TEST(Operators, PositionTermsAndFeatures) {
    // The number after sq counts men on the board, not piece codes. kKnights has four men: sq1 is
    // the white knight on c4 although its code is 2, sq3 is the black knight on e5, and sq4 finds
    // no man and gives 64. The matching set for a man that isn't there, setBB11, is empty. In
    // setBB1 the knight's attacks from c4 include e5, so occupied squares are not removed.
    runCases({
        {kKnights, opSq0, {}, S("a1")},
        {kKnights, uint8_t(opSq0 + 1), {}, S("c4")},
        {kKnights, uint8_t(opSq0 + 3), {}, S("e5")},
        {kKnights, uint8_t(opSq0 + 4), {}, kNone},
        {kKnights,
         uint8_t(opSetBB0 + 1),
         {},
         bits({"a3", "a5", "b2", "b6", "d2", "d6", "e3", "e5"})},
        {kKnights, uint8_t(opSetBB0 + 11), {}, 0},
        {kKnights, opWtm, {}, 1},
        {kKnights, opBtm, {}, 0},
        {"7k/8/8/8/8/8/8/K7 b - -", opWtm, {}, 0},
        {"7k/8/8/8/8/8/8/K7 b - -", opBtm, {}, 1},
        {kKnights, opOccupied, {}, bits({"a1", "c4", "e5", "h8"})},
        {kKnights, opOccupiedW, {}, bits({"a1", "c4"})},
        {kKnights, opOccupiedB, {}, bits({"e5", "h8"})},
        {kEmpty, opAttackedByB, {}, bits({"g8", "g7", "h7"})},
        {kEmpty, opAttackedByW, {}, bits({"a2", "b1", "b2"})},
        // A black pawn on d5 spoils the c-, d- and e-files below it.
        {"7k/8/8/3p4/8/8/8/K7 w - -", opWouldBePassedW, {}, ~uint64_t{0x1C1C1C1C}},
        {kEmpty, opWouldBePassedW, {}, ~uint64_t{0}},
        {"7k/8/8/8/4P3/8/8/K7 w - -", opWouldBePassedB, {}, ~uint64_t{0x3838383800000000}},
    });
}

// The equalMaterial flag is set by hand after the board is derived, and the operator must give 0
// for both values.
TEST(Operators, QDrawIsAlwaysFalse) {
    for (int32_t equal : {0, 1}) {
        ProbeBoard b = boardFromFen(kEmpty);
        b.equalMaterial = equal;
        EXPECT_EQ(apply(b, opQDraw, {}), 0u);
    }
}

TEST(Operators, BooleansAndIntegers) {
    // The number at the end of intGt and intEq is the constant compared with, so intGt3 of 3 is
    // false and intEq3 of 3 is true. intNorm2 is the integer root of the sum of squares: 5 and 5
    // give the root of 50, about 7.07, hence 7. The conditional steps change the integer only when
    // the boolean, the second argument, is 1.
    runCases({
        {kEmpty, opBoolNot, {1}, 0},
        {kEmpty, opBoolNot, {0}, 1},
        {kEmpty, opBoolAnd, {1, 0}, 0},
        {kEmpty, opBoolAnd, {1, 1}, 1},
        {kEmpty, opBoolOr, {0, 0}, 0},
        {kEmpty, opBoolOr, {0, 1}, 1},
        {kEmpty, opBoolXor, {1, 1}, 0},
        {kEmpty, opBoolXor, {1, 0}, 1},
        {kEmpty, opIntNegate, {I(3)}, I(-3)},
        {kEmpty, opIntAbs, {I(-7)}, I(7)},
        {kEmpty, opIntWtmInc, {I(3)}, I(4)},
        {kEmpty, opIntBtmInc, {I(3)}, I(3)},
        {"7k/8/8/8/8/8/8/K7 b - -", opIntBtmInc, {I(3)}, I(4)},
        {kEmpty, opIntCondInc, {I(3), 1}, I(4)},
        {kEmpty, opIntCondInc, {I(3), 0}, I(3)},
        {kEmpty, opIntCondDec, {I(3), 1}, I(2)},
        {kEmpty, opIntAdd, {I(3), I(-5)}, I(-2)},
        {kEmpty, opIntSub, {I(3), I(-5)}, I(8)},
        {kEmpty, opIntNorm2, {I(3), I(4)}, I(5)},
        {kEmpty, opIntNorm2, {I(1), I(1)}, I(1)},
        {kEmpty, opIntNorm2, {I(-6), I(0)}, I(6)},
        {kEmpty, opIntNorm2, {I(5), I(5)}, I(7)},
        {kEmpty, uint8_t(opIntGt0 + 2), {I(3)}, 1},
        {kEmpty, uint8_t(opIntGt0 + 3), {I(3)}, 0},
        {kEmpty, opIntGt0, {I(-1)}, 0},
        {kEmpty, uint8_t(opIntGt0 + 8), {I(9)}, 1},
        {kEmpty, uint8_t(opIntEq0 + 3), {I(3)}, 1},
        {kEmpty, uint8_t(opIntEq0 + 8), {I(7)}, 0},
        {kEmpty, opIntEq0, {I(0)}, 1},
        // Overflow wraps instead of trapping.
        {kEmpty, opIntNegate, {I(INT32_MIN)}, I(INT32_MIN)},
        {kEmpty, opIntAdd, {I(INT32_MAX), I(1)}, I(INT32_MIN)},
    });
}

// Besides the plain answers, these cases fix two conventions: a step off the board leaves the
// square where it is, and no square as input gives 0 or false, or stays no square when the result
// is itself a square.
TEST(Operators, SingleSquares) {
    // Distances can be checked from file and rank counted from 0. c4 is file 2, rank 3: the
    // nearest edge is 2 away and the nearest corner, a1, is max(2, 3) = 3 king steps.
    // sqKingDistDiff is the white king's distance minus the black king's: from a1 it is 3, from h8
    // max(5, 4) = 5, so -2.
    runCases({
        {kKnights, opSqAttByW, {S("e5")}, 1},
        {kKnights, opSqAttByW, {S("h8")}, 0},
        {kKnights, opSqAttByB, {S("c4")}, 1},
        {kKnights, opSqAttByB, {kNone}, 0},
        {kKnights, opSqOccByW, {S("c4")}, 1},
        {kKnights, opSqOccByB, {S("c4")}, 0},
        {kKnights, opSqOccupied, {S("e5")}, 1},
        {kKnights, opSqOccupied, {S("e4")}, 0},
        {kKnights, opSqOccupied, {kNone}, 0},
        {kEmpty, opSqIncRank, {S("h8")}, S("h8")},
        {kEmpty, opSqIncRank, {S("c4")}, S("c5")},
        {kEmpty, opSqDecRank, {S("a1")}, S("a1")},
        {kEmpty, opSqDecRank, {S("c4")}, S("c3")},
        {kEmpty, opSqIncFile, {S("h8")}, S("h8")},
        {kEmpty, opSqIncFile, {S("c4")}, S("d4")},
        {kEmpty, opSqDecFile, {S("a5")}, S("a5")},
        {kEmpty, opSqDecFile, {S("c4")}, S("b4")},
        {kEmpty, opSqIncRank, {kNone}, kNone},
        {kEmpty, opSqDecFile, {kNone}, kNone},
        {kEmpty, opSqEdgeDist, {S("c4")}, I(2)},
        {kEmpty, opSqEdgeDist, {S("h3")}, I(0)},
        {kEmpty, opSqCornerDist, {S("c4")}, I(3)},
        {kEmpty, opSqCornerDist, {S("b7")}, I(1)},
        {kEmpty, opSqRank, {S("c4")}, I(3)},
        {kEmpty, opSqFile, {S("c4")}, I(2)},
        {kEmpty, opSqEdgeDist, {kNone}, I(0)},
        {kEmpty, opSqRank, {kNone}, I(0)},
        // A square above 64 (an integer where a square belongs) reads as 64.
        {kEmpty, opSqRank, {I(1000)}, I(0)},
        {kEmpty, opSqIncRank, {I(-1)}, kNone},
        {kKnights, opSqKingDistDiff, {S("c4")}, I(3 - 5)},
        {kKnights, opSqKingDistDiff, {kNone}, I(0)},
    });
}

// No square on either side must give 0 or false, except for sqMean, which passes it on as no
// square.
TEST(Operators, PairsOfSquares) {
    // sqMean rounds a half towards its first argument: a1 and h8 meet at 3.5 on both axes, which
    // gives d4 from a1 but e5 from h8, so the argument order matters. sqRelDist measures from its
    // first square: a1 is 7 king steps from h8 and 3 from c4, giving 7 - 3 = 4. sqKnightDist is 2
    // for a1 to b2, where the real corner route takes 4; sqKnightDist2 is the one that gives 4.
    runCases({
        {kEmpty, opSqSameRank, {S("c4"), S("h4")}, 1},
        {kEmpty, opSqSameRank, {S("c4"), S("c5")}, 0},
        {kEmpty, opSqSameFile, {S("c4"), S("c8")}, 1},
        {kEmpty, opSqSameFile, {S("c4"), kNone}, 0},
        {kEmpty, opSqDiffColor, {S("a1"), S("h8")}, 0},
        {kEmpty, opSqDiffColor, {S("c4"), S("e5")}, 1},
        {kEmpty, opSqSameDiagLDRU, {S("a1"), S("h8")}, 1},
        {kEmpty, opSqSameDiagLDRU, {S("a8"), S("h1")}, 0},
        {kEmpty, opSqSameDiagLURD, {S("a8"), S("h1")}, 1},
        {kEmpty, opSqSameDiagLURD, {S("a1"), S("h8")}, 0},
        {kEmpty, opSqSameDiag, {S("a8"), S("c6")}, 1},
        {kEmpty, opSqSameDiag, {S("d4"), S("d4")}, 1},
        {kEmpty, opSqSameDiag, {S("a1"), S("b3")}, 0},
        {kEmpty, opSqMaxDist, {S("a1"), S("c4")}, I(3)},
        {kEmpty, opSqMinDist, {S("a1"), S("c4")}, I(2)},
        {kEmpty, opSqRankDist, {S("c4"), S("e5")}, I(1)},
        {kEmpty, opSqFileDist, {S("c4"), S("e5")}, I(2)},
        {kEmpty, opSqKnightDist, {S("c4"), S("e5")}, I(1)},
        {kEmpty, opSqKnightDist, {S("a1"), S("b2")}, I(2)},
        {kEmpty, opSqKnightDist, {S("a1"), S("h8")}, I(6)},
        {kEmpty, opSqMaxDist, {S("a1"), kNone}, I(0)},
        {kEmpty, opSqMean, {S("a1"), S("h8")}, S("d4")},
        {kEmpty, opSqMean, {S("h8"), S("a1")}, S("e5")},
        {kEmpty, opSqMean, {S("c4"), S("c4")}, S("c4")},
        {kEmpty, opSqMean, {S("c4"), kNone}, kNone},
        {kEmpty, opSqRelDist, {S("a1"), S("c4"), S("h8")}, I(7 - 3)},
    });
}

TEST(Operators, AttackSetsAndAttackers) {
    // The attack operators work from whichever square they are given, whatever stands there: a1
    // holds the king, yet bishop and knight attacks are asked from it. Sliding rays stop at the
    // first man and include his square, as the rook ray from c1 does at c4. In the last case the
    // knight on b1 must be left out, since it does not reach a2, while the rook on a1 and the king
    // on b2 do.
    runCases({
        {kKnights, opSqKnightAtt, {S("a1")}, bits({"b3", "c2"})},
        {kKnights, opSqBishopAtt, {S("a1")}, bits({"b2", "c3", "d4", "e5"})},
        {kKnights,
         opSqRookAtt,
         {S("c1")},
         bits({"a1", "b1", "d1", "e1", "f1", "g1", "h1", "c2", "c3", "c4"})},
        {kKnights,
         opSqQueenAtt,
         {S("h8")},
         bits({"h7", "h6", "h5", "h4", "h3", "h2", "h1", "a8", "b8", "c8", "d8", "e8", "f8", "g8",
               "g7", "f6", "e5"})},
        {kKnights, opSqKingAtt, {S("h8")}, bits({"g8", "g7", "h7"})},
        {kKnights, opSqWPawnAtt, {S("c4")}, bits({"b5", "d5"})},
        {kKnights, opSqBPawnAtt, {S("c4")}, bits({"b3", "d3"})},
        {kKnights, opSqWPawnAtt, {S("h8")}, 0},
        {kKnights, opSqKnightAtt, {kNone}, 0},
        {kKnights, opSqWAttackers, {S("e5")}, bits({"c4"})},
        {kKnights, opSqBAttackers, {S("c4")}, bits({"e5"})},
        {kKnights, opSqWAttackers, {S("h8")}, 0},
        {"7k/8/8/8/8/8/1K6/RN6 w - -", opSqWAttackers, {S("a2")}, bits({"a1", "b2"})},
    });
}

// The first argument is the square looked through, the second the one looked from. The result
// holds the squares beyond the first, up to and including the next man: from b1 through e1 that is
// f1 and g1. The first square may be empty, as c3 is, and h8 has nothing behind it. Men between
// the two squares do not spoil the result, since a1 still sees through e1 with the rook on b1.
// sqPieceXRay moves as the man on the second square does, while the rook and bishop forms supply
// their own way of moving.
TEST(Operators, XRays) {
    // kRooks: Ka1 Rb1 against ne1 rg1 kh8.
    runCases({
        {kRooks, opSqPieceXRay, {S("e1"), S("b1")}, bits({"f1", "g1"})},
        {kRooks, opSqPieceXRay, {S("e1"), S("a1")}, 0},  // a king is no sliding man
        {kRooks, opSqPieceXRay, {S("e1"), S("d4")}, 0},  // nobody on d4
        {kRooks, opSqPieceXRay, {S("d3"), S("b1")}, 0},  // a rook does not look diagonally
        {kRooks, opSqRookXRay, {S("e1"), S("a1")}, bits({"f1", "g1"})},
        {kRooks, opSqRookXRay, {S("c3"), S("a1")}, 0},
        {kRooks, opSqBishopXRay, {S("c3"), S("a1")}, bits({"d4", "e5", "f6", "g7", "h8"})},
        {kRooks, opSqXRay, {S("c3"), S("a1")}, bits({"d4", "e5", "f6", "g7", "h8"})},
        {kRooks, opSqXRay, {S("h8"), S("a1")}, 0},
        {kRooks, opSqXRay, {S("c1"), S("a1")}, bits({"d1", "e1"})},
        {kRooks, opSqXRay, {kNone, S("a1")}, 0},
    });
}

TEST(Operators, KnightDistanceAroundObstacles) {
    // Kc1's own knight: with f = 0 the squares White attacks are forbidden,
    // which here leaves the knight on c1 no first jump at all.
    const char *fen = "7k/8/8/8/8/8/8/K1N5 w - -";
    // c1 can be entered only from a2, b3, d3 and e2, all attacked by the knight standing there.
    // With f = 0 it is therefore out of reach and scores the cap of 5, while f = 1 allows a1-b3-c1
    // in 2. The attack bars a square only as a stop on the way: b3 itself still answers 1 with f =
    // 0. On the bare board a1 to h8 would take 6 jumps and is also cut to 5.
    runCases({
        {fen, opSqKnightDist2, {0, S("a1"), S("a1")}, I(0)},
        {fen, opSqKnightDist2, {0, S("a1"), S("b3")}, I(1)},
        {fen, opSqKnightDist2, {1, S("a1"), S("c1")}, I(2)},
        {fen, opSqKnightDist2, {0, S("a1"), S("c1")}, I(5)},
        {kEmpty, opSqKnightDist2, {1, S("a1"), S("h8")}, I(5)},
        {kEmpty, opSqKnightDist2, {1, S("a1"), S("d4")}, I(2)},
        {kEmpty, opSqKnightDist2, {1, S("a1"), S("b2")}, I(4)},  // the corner detour counts here
    });
    // The fixed seed makes each run draw the same boards, so a failure can be repeated.
    Rng rng{99};
    for (int n = 0; n < 500; ++n) {
        ProbeBoard b = randomBoard(rng, {kWhiteKing, kBlackKing, kWhiteKnight, kBlackRook});
        for (int t = 0; t < 8; ++t) {
            // Start and goal may be equal, occupied or attacked; the test asks only that the
            // answer stays within 0 to 5.
            StackCell d = apply(b, opSqKnightDist2,
                                {StackCell(rng.below(2)), I(rng.below(64)), I(rng.below(64))});
            EXPECT_LE(int32_t(d), 5);
            EXPECT_GE(int32_t(d), 0);
        }
    }
}

TEST(Operators, PawnPromotionDistance) {
    // The base value is the number of steps to the last rank: 4 from e4, 5 from c3, and 3 for the
    // black pawn on d4, which moves down. The start rank counts as 5 because the pawn may open
    // with a double step. The kings then add or take away single points, which the expected values
    // spell out as separate terms.
    runCases({
        {"7k/8/8/8/8/8/4P3/K7 w - -",
         opSqPawnPromDist,
         {S("e2")},
         I(5)},  // six steps count as five
        {"7k/8/8/8/8/8/4P3/K7 w - -", opSqPawnPromDist, {S("a1")}, I(0)},  // not a pawn
        // e8's king blocks the path (+1) and attacks e7, which White does not guard (-1).
        {"4k3/8/8/8/4P3/8/8/K7 w - -", opSqPawnPromDist, {S("e4")}, I(4 + 1 - 1)},
        // The black king beside the pawn touches its path.
        {"8/8/8/8/8/2Pk4/8/K7 w - -", opSqPawnPromDist, {S("c3")}, I(5 - 1 - 1)},
        {"7k/8/8/8/3p4/8/8/K7 w - -", opSqPawnPromDist, {S("d4")}, I(3)},
    });
}

// The result is a small code, not a material balance. In these cases -1 means that the side cannot
// capture on the square at all, 0 that it makes the last capture, and 1 that the opponent does.
TEST(Operators, StaticExchange) {
    // With pawns on e4, d5 and c6, exd5 cxd5 ends with Black's recapture, so the answer is 1. A
    // rook on d1 adds Rxd5 and brings it back to 0. The board says White to move throughout, so
    // sqB_SEE on e4 also shows that the side asked about comes from the operator and not from the
    // turn.
    runCases({
        {"7k/8/8/3p4/4P3/8/8/K7 w - -", opSqWSee, {S("d5")}, I(0)},   // Black does not defend
        {"7k/8/8/3p4/4P3/8/8/K7 w - -", opSqWSee, {S("e4")}, I(-1)},  // White does not attack
        {"7k/8/8/3p4/4P3/8/8/K7 w - -", opSqBSee, {S("e4")}, I(0)},
        {"7k/8/2p5/3p4/4P3/8/8/K7 w - -", opSqWSee, {S("d5")}, I(1)},
        {"7k/8/2p5/3p4/4P3/8/8/K2R4 w - -", opSqWSee, {S("d5")}, I(0)},
        // The king may not enter a defended square.
        {"7k/8/2p5/3p4/4K3/8/8/8 w - -", opSqWSee, {S("d5")}, I(-1)},
        {kEmpty, opSqWSee, {kNone}, I(-1)},
    });
}

// The first argument has to be a pawn and the second a man of the other colour; anything else
// answers 0. Hand-worked values cover one position, and the random boards below check that White's
// and Black's pawns are treated alike.
TEST(Operators, PawnStopMargins) {
    // The e2 pawn against the e8 king with Black to move: worked out by hand
    // from the reach maps (squares within k + 1 king steps of e8).
    const char *fen = "4k3/8/8/8/8/8/4P3/K7 b - -";
    runCases({
        {fen, opSqPawnStopMarginLow, {S("e2"), S("e8")}, I(6)},
        {fen, opSqPawnStopMarginHgh, {S("e2"), S("e8")}, I(6)},
        {fen, opSqPawnStopMarginLow, {S("a1"), S("e8")}, I(0)},  // not a pawn
        {fen,
         opSqPawnStopMarginLow,
         {S("e2"), S("a1")},
         I(0)},  // defender of the pawn's own colour
        {fen, opSqPawnStopMarginLow, {S("e2"), kNone}, I(0)},
    });
    // The answer only depends on colours through the mirror.
    Rng rng{4242};
    for (int n = 0; n < 300; ++n) {
        // One man per code, so the first entry of each list is the only one and can be used
        // without a search.
        ProbeBoard b =
            randomBoard(rng, {kWhiteKing, kBlackKing, kWhitePawn, kBlackRook, kBlackKnight});
        // Mirror: exchange colours and ranks.
        ProbeBoard m;
        clearProbeBoard(m);
        // s ^ 56 flips the rank and keeps the file, so e2 (12) becomes e7 (52). Adding 6 modulo 12
        // changes the colour: white pawn 1 becomes 7, and a black 7 would become 1. Walking s
        // upwards keeps the new lists in ascending square order.
        for (int32_t s = 0; s < 64; ++s)
            if (b.mailbox[s ^ 56] != kNoPiece)
                addMan(m, (b.mailbox[s ^ 56] + 6) % 12, s);
        // The turn has to change sides as well, or the mirrored board would be a different
        // position with a different tempo.
        m.blackToMove = 1 - b.blackToMove;
        // Must follow the placing of the men and the side to move, because the operators read what
        // is derived from them.
        deriveBoard(m);
        int32_t pawn = b.squares[kWhitePawn][0];
        // Both margins are compared for each of the three black men, and the squares passed in are
        // flipped just as the board was. Equal answers are required, not negated ones.
        for (int32_t code : {kBlackKing, kBlackRook, kBlackKnight}) {
            int32_t q = b.squares[code][0];
            for (uint8_t op : {opSqPawnStopMarginLow, opSqPawnStopMarginHgh})
                EXPECT_EQ(int32_t(apply(b, op, {I(pawn), I(q)})),
                          int32_t(apply(m, op, {I(pawn ^ 56), I(q ^ 56)})));
        }
    }
}

TEST(Operators, SquareSets) {
    // The empty set counts as lying on a single line, file, rank and diagonal. Members are ordered
    // by square number, so the second of b1, e4 and h8 is e4. When the wanted member does not
    // exist, the first-square and second-square operators fall back to the white king's a1. A
    // 64-bit set has no bit for square 64, so it is a member of nothing, not even of the full set,
    // and adding it changes nothing. setAndNot removes the second set from the first, so swapping
    // its arguments changes the answer.
    runCases({
        {kEmpty, opSetNonEmpty, {0}, 0},
        {kEmpty, opSetNonEmpty, {bits({"h8"})}, 1},
        {kEmpty, opSetSingleLine, {0}, 1},
        {kEmpty, opSetSingleLine, {bits({"a1", "a5"})}, 1},
        {kEmpty, opSetSingleLine, {bits({"a1", "h1"})}, 1},
        {kEmpty, opSetSingleLine, {bits({"a1", "b2"})}, 0},
        {kEmpty, opSetSingleLine, {bits({"a1", "a5", "c1"})}, 0},
        {kEmpty, opSetSingleFile, {bits({"c2", "c7"})}, 1},
        {kEmpty, opSetSingleFile, {bits({"c2", "d7"})}, 0},
        {kEmpty, opSetSingleFile, {0}, 1},
        {kEmpty, opSetSingleRank, {bits({"c2", "h2"})}, 1},
        {kEmpty, opSetSingleRank, {bits({"c2", "c3"})}, 0},
        {kEmpty, opSetSingleDiag, {0}, 1},
        {kEmpty, opSetSingleDiag, {bits({"c1", "d2"})}, 0},  // true for the empty set only
        {kEmpty, opSetSingleDiag, {bits({"e4"})}, 0},
        {kEmpty, opSetMoreThanOne, {bits({"e4"})}, 0},
        {kEmpty, opSetMoreThanOne, {bits({"e4", "a1"})}, 1},
        {kEmpty, opSetIsMember, {bits({"e4"}), S("e4")}, 1},
        {kEmpty, opSetIsMember, {~uint64_t{0}, kNone}, 0},
        {kEmpty, opSetAddMember, {bits({"e4"}), S("a1")}, bits({"e4", "a1"})},
        {kEmpty, opSetAddMember, {bits({"e4"}), kNone}, bits({"e4"})},
        {kEmpty, opSetDelMember, {bits({"e4", "a1"}), S("a1")}, bits({"e4"})},
        {kEmpty, opSetSize, {bits({"e4", "a1", "h8"})}, I(3)},
        {kEmpty, opSetFirstSq, {bits({"e4", "h8"})}, S("e4")},
        {kEmpty, opSetFirstSq, {0}, S("a1")},  // the white king's square
        {kEmpty, opSetSecondSq, {bits({"e4", "h8", "b1"})}, S("e4")},
        {kEmpty, opSetSecondSq, {bits({"e4"})}, S("a1")},
        {kEmpty, opSetNegate, {~bits({"e4"})}, bits({"e4"})},
        {kEmpty, opSetAnd, {bits({"e4", "a1"}), bits({"a1", "h8"})}, bits({"a1"})},
        {kEmpty, opSetOr, {bits({"e4"}), bits({"h8"})}, bits({"e4", "h8"})},
        {kEmpty, opSetXor, {bits({"e4", "a1"}), bits({"a1", "h8"})}, bits({"e4", "h8"})},
        {kEmpty, opSetAndNot, {bits({"e4", "a1"}), bits({"a1", "h8"})}, bits({"e4"})},
    });
}

// The move operators give the distance from the argument to the move's start minus the distance to
// its end, so a positive value means that the move came closer.
TEST(Operators, MoveDistances) {
    ProbeBoard b = boardFromFen("7k/8/8/8/8/8/8/K6R w - -");
    // Has to be checked before setMoveFeatures stores a move in the board, as the later lines use
    // the same board.
    EXPECT_EQ(apply(b, opSqMoveXDist, {S("a8")}), 0u);  // no move under consideration
    // A rook cannot go from h1 to c4. The features use only the two squares of the move word, so
    // the move was free to change file and rank by different amounts, 5 and 3.
    setMoveFeatures(b, makeMoveWord(sq("h1"), sq("c4")));
    // From h1 to c4, measured from a8: files 7 -> 2, ranks 7 -> 4 away.
    EXPECT_EQ(int32_t(apply(b, opSqMoveXDist, {S("a8")})), 7 - 2);
    EXPECT_EQ(int32_t(apply(b, opSqMoveYDist, {S("a8")})), 7 - 4);
    // Files and ranks are added: h1 is 7 + 7 = 14 away from a8 and c4 is 2 + 4 = 6, which gives 8.
    EXPECT_EQ(int32_t(apply(b, opSqMoveSumDist, {S("a8")})), 14 - 6);
    // Measured from the square the move leaves, the start is 0 away and the end 5 files off, so
    // the result is negative and has to come through the cell as a signed 32-bit value.
    EXPECT_EQ(int32_t(apply(b, opSqMoveXDist, {S("h1")})), 0 - 5);
}

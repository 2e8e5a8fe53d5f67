// The probe board: derivation, legality, move generation order, the move
// group tests and the move maker.
#include "board_fixtures.h"

#include "rules/square_sets.h"

#include <gtest/gtest.h>

using namespace morvexil;
using namespace fixtures;

TEST(ProbeTables, DistancesAndEdges) {
    EXPECT_EQ(kingDistance(sq("a1"), sq("h8")), 7);
    EXPECT_EQ(minDistance(sq("a1"), sq("h7")), 6);
    EXPECT_EQ(knightDistance(sq("a1"), sq("a1")), 0);
    EXPECT_EQ(knightDistance(sq("a1"), sq("b3")), 1);
    EXPECT_EQ(knightDistance(sq("a1"), sq("h8")), 6);
    EXPECT_EQ(knightDistance(sq("d4"), sq("e5")), 2);  // a displacement, not a corner detour
    EXPECT_EQ(edgeDistance[sq("a5")], 0);
    EXPECT_EQ(edgeDistance[sq("e4")], 3);
    EXPECT_EQ(cornerDistance[sq("h1")], 0);
    EXPECT_EQ(cornerDistance[sq("d1")], 3);
    EXPECT_EQ(cornerDistance[sq("b4")], 3);
    EXPECT_EQ(cornerDistance[sq("b2")], 1);
    EXPECT_EQ(beyond[sq("a1")][sq("c3")], bits({"d4", "e5", "f6", "g7", "h8"}));
    EXPECT_EQ(beyond[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(outsideFrontUp[sq("d4")] & bits({"c5", "d8", "e6", "f5", "d3"}), bits({"f5", "d3"}));
    EXPECT_EQ(outsideFrontUp[sq("d1")], 0u);
    EXPECT_EQ(kingSpread(bits({"a1"})), bits({"a2", "b1", "b2"}));
    EXPECT_EQ(knightSpread(bits({"a1"})), bits({"b3", "c2"}));
    for (int32_t s = 0; s < 64; ++s) {
        EXPECT_EQ(kingSpread(squareBit[s]), emptyAttacks[0][s]) << s;
        EXPECT_EQ(knightSpread(squareBit[s]), emptyAttacks[2][s]) << s;
    }
}

TEST(ProbeBoardDerive, FeaturesInCodeOrderWithPawnPromotionFeatures) {
    // White: Kb1, Pc6 (c8 holds a black rook), Pa7 (a8 empty); the pawn
    // list is in square order, so c6 comes before a7.
    ProbeBoard b = boardFromFen("2r4k/P7/2P5/8/8/8/8/1K6 w - -");
    ASSERT_EQ(b.featureCount, 7);
    const int32_t expected[7] = {sq("b1"), sq("c6"), sq("c8"), sq("a7"),
                                 sq("a8"), sq("h8"), sq("c8")};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(b.featureSquares[i], expected[i]) << i;
    EXPECT_EQ(b.featureSquares[7], kNoSquare);
    EXPECT_EQ(b.featureSets[7], 0u);
    // The c-pawn's promotion feature carries the rook's attacks; a7's way
    // to a8 is open.
    EXPECT_EQ(b.featureSets[1], bits({"b7", "d7"}));
    EXPECT_EQ(b.featureSets[2], attackSet(b, kBlackRook, sq("c8")));
    EXPECT_EQ(b.featureSets[2], b.featureSets[6]);
    EXPECT_TRUE(b.featureSets[2] & bits({"c7"}));
    EXPECT_EQ(b.featureSets[4], bits({"a8"}));
    EXPECT_TRUE(b.attackedByBlack & bits({"c6"}));
    EXPECT_EQ(b.mailbox[sq("c8")], kBlackRook);
    EXPECT_EQ(b.occupiedWhite, bits({"b1", "a7", "c6"}));
}

TEST(ProbeBoardDerive, PawnPathStopsAtFirstOccupiedSquare) {
    ProbeBoard b = boardFromFen("7k/8/8/4n3/8/8/4P3/K7 w - -");
    ASSERT_EQ(b.featureSquares[2], sq("e8"));
    EXPECT_EQ(b.featureSets[2], bits({"e3", "e4", "e5"}));
    // A black pawn's promotion square lies on the first rank.
    ProbeBoard c = boardFromFen("7k/8/8/3p4/8/8/8/K7 b - -");
    EXPECT_EQ(c.featureSquares[3], sq("d1"));
    EXPECT_EQ(c.featureSets[3], bits({"d4", "d3", "d2", "d1"}));
}

TEST(ProbeBoardDerive, MoveUnderConsiderationAddsTwoFeatures) {
    ProbeBoard b = boardFromFen("7k/8/8/8/8/8/8/K6R w - -", false);
    b.moveUnderConsideration = makeMoveWord(sq("h1"), sq("h7"));
    deriveBoard(b);
    ASSERT_EQ(b.featureCount, 5);
    EXPECT_EQ(b.featureSquares[3], sq("h1"));
    EXPECT_EQ(b.featureSquares[4], sq("h7"));
    EXPECT_EQ(b.featureSets[3] | b.featureSets[4], 0u);
}

TEST(ProbeBoardLegality, ChecksAndIllegalBoards) {
    struct Case {
        const char *fen;
        int32_t toMoveInCheck, notToMoveInCheck, illegal;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - -", 0, 0, 0},
        {"4k3/8/8/8/8/8/8/4K2R b - -", 0, 0, 0},
        {"4k3/8/8/8/8/8/8/4R1K1 b - -", 1, 0, 0},
        {"4k3/8/8/8/8/8/8/4R1K1 w - -", 0, 1, 1},    // side not to move in check
        {"8/8/8/8/8/2k5/1P6/K7 b - -", 1, 0, 0},     // pawn check
        {"8/8/8/3pP3/8/8/8/K6k w - d6", 0, 0, 0},    // sound en passant
        {"8/8/8/3pP3/8/8/8/K6k w - d3", 0, 0, 1},    // wrong rank for White to move
        {"3n4/8/8/3pP3/8/8/8/K6k w - d6", 0, 0, 0},  // d7 empty, d8 does not matter
        {"8/3n4/8/3pP3/8/8/8/K6k w - d6", 0, 0, 1},  // the square the pawn came from is occupied
        {"8/8/3n4/3pP3/8/8/8/K6k w - d6", 0, 0, 1},  // the target itself is occupied
        {"8/8/8/8/4pP2/8/8/K6k b - f3", 0, 0, 0},
        {"8/8/8/8/4pP2/8/5B2/K6k b - f3", 0, 0, 1},
    };
    for (const Case &c : cases) {
        ProbeBoard b = boardFromFen(c.fen);
        EXPECT_EQ(sideToMoveInCheck(b), c.toMoveInCheck) << c.fen;
        EXPECT_EQ(sideNotToMoveInCheck(b), c.notToMoveInCheck) << c.fen;
        EXPECT_EQ(boardIsIllegal(b), c.illegal) << c.fen;
    }
}

TEST(ProbeBoardLegality, TwoMenOnOneSquareIsIllegal) {
    ProbeBoard b = boardFromFen("7k/8/8/8/8/8/8/K6R w - -", false);
    addMan(b, kBlackKnight, sq("h1"));
    deriveBoard(b);
    EXPECT_EQ(boardIsIllegal(b), 1);
    ProbeBoard c = boardFromFen("7k/8/8/8/8/8/8/K6R w - -", false);
    addMan(c, kWhiteRook, sq("h1"));
    deriveBoard(c);
    EXPECT_EQ(boardIsIllegal(c), 1);
}

TEST(ProbeMoves, CapturesComeTargetByTargetKingFirstQueenLast) {
    // The d5 knight is attacked by the king, a pawn, a knight, a bishop, a
    // rook and the queen; the b7 rook only by the queen.
    ProbeBoard b = boardFromFen("7k/1r3B2/8/R2n4/2PK1N2/8/6Q1/8 w - -");
    std::vector<uint32_t> moves = allMoves(b);
    std::vector<std::string> names = moveNames(moves);
    ASSERT_GE(names.size(), 6u);
    // d5 first (lower target), capturers by kind; then b7.
    std::vector<std::string> captures(names.begin(), names.begin() + 6);
    EXPECT_EQ(captures, (std::vector<std::string>{"d4d5", "c4d5", "f4d5", "f7d5", "a5d5", "g2d5"}));
}

TEST(ProbeMoves, PromotionsFollowCapturesAndEnPassantComesLast) {
    ProbeBoard b = boardFromFen("1n5k/P7/8/3pP3/8/8/6r1/K7 w - d6");
    std::vector<std::string> names = moveNames(allMoves(b));
    // No ordinary capture: the b8 knight is only attacked by the a7 pawn.
    std::vector<std::string> expectedStart = {"a7b8q", "a7a8q", "e5d6"};
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), expectedStart);
    for (uint32_t m : allMoves(b)) {
        if (moveFrom(m) == uint32_t(sq("a7"))) {
            EXPECT_EQ(movePromotion(m), uint32_t(kWhiteQueen));
        }
    }
    // Black promotes to the black queen.
    ProbeBoard c = boardFromFen("7k/8/8/8/8/8/6p1/K7 b - -");
    std::vector<uint32_t> cm = allMoves(c);
    ASSERT_FALSE(cm.empty());
    EXPECT_EQ(moveName(cm[0]), "g2g1q");
    EXPECT_EQ(movePromotion(cm[0]), uint32_t(kBlackQueen));
}

TEST(ProbeMoves, NoEnPassantWithoutSquare) {
    ProbeBoard b = boardFromFen("7k/8/8/8/4pP2/8/8/K7 b - -");
    for (uint32_t m : allMoves(b))
        EXPECT_NE(moveName(m), "e4f3");
    ProbeBoard c = boardFromFen("7k/8/8/8/4pP2/8/8/K7 b - f3");
    EXPECT_EQ(moveName(allMoves(c)[0]), "e4f3");
}

TEST(ProbeMoves, QuietMovesByKindThenPawns) {
    ProbeBoard b = boardFromFen("7k/8/8/8/8/8/P7/KN6 w - -");
    std::vector<std::string> names = moveNames(allMoves(b));
    std::vector<std::string> expected = {"a1b2", "b1d2", "b1a3", "b1c3", "a2a3", "a2a4"};
    EXPECT_EQ(names, expected);
}

TEST(ProbeMoves, KingInCheckMayNotStepAlongAnySlidersLine) {
    // The king on e4 is checked by the knight on f6; the black rook on b7 is
    // the first man on the king's diagonal towards a8, so the king may not
    // step to f3 (beyond the king as seen from b7), although a rook does not
    // move diagonally and f3 is not attacked.
    ProbeBoard b = boardFromFen("7k/1r6/5n2/8/4K3/8/8/8 w - -");
    ASSERT_TRUE(sideToMoveInCheck(b));
    std::vector<std::string> names = moveNames(allMoves(b));
    EXPECT_EQ(std::count(names.begin(), names.end(), "e4f3"), 0);
    std::set<uint32_t> reference = referenceMoves(b);
    EXPECT_TRUE(reference.count(uint32_t(sq("e4") * 64 + sq("f3"))));
}

// Against a brute-force generator: without check and without en passant
// the two agree exactly; in check our list may only lack king steps (the
// sliding-line rule above).
TEST(ProbeMoves, AgreeWithBruteForceOnRandomBoards) {
    Rng rng{12345};
    const std::vector<std::vector<int32_t>> materials = {
        {kWhiteKing, kBlackKing, kWhiteQueen, kBlackRook},
        {kWhiteKing, kBlackKing, kWhiteRook, kWhiteBishop, kBlackBishop},
        {kWhiteKing, kBlackKing, kWhitePawn, kWhitePawn, kBlackPawn, kBlackKnight},
        {kWhiteKing, kBlackKing, kWhiteKnight, kBlackQueen, kBlackPawn},
        {kWhiteKing, kBlackKing, kWhiteBishop, kWhiteBishop, kBlackRook, kBlackQueen},
    };
    int checked = 0, inCheck = 0;
    for (const auto &material : materials)
        for (int n = 0; n < 3000; ++n) {
            ProbeBoard b = randomBoard(rng, material);
            std::set<uint32_t> ours;
            for (uint32_t m : allMoves(b)) {
                EXPECT_TRUE(ours.insert(m & 4095).second) << "duplicate " << moveName(m);
            }
            std::set<uint32_t> reference = referenceMoves(b);
            if (!sideToMoveInCheck(b)) {
                ASSERT_EQ(ours, reference) << "position " << n;
            } else {
                ++inCheck;
                for (uint32_t m : ours)
                    ASSERT_TRUE(reference.count(m)) << moveName(m);
                for (uint32_t m : reference) {
                    if (!ours.count(m)) {
                        ASSERT_EQ(b.mailbox[moveFrom(m)] % 6, kWhiteKing) << moveName(m);
                    }
                }
            }
            ++checked;
        }
    EXPECT_GT(inCheck, 100);
    EXPECT_EQ(checked, 15000);
}

TEST(ProbeMoves, GivesCheckMatchesMakingTheMove) {
    Rng rng{777};
    const std::vector<std::vector<int32_t>> materials = {
        {kWhiteKing, kBlackKing, kWhiteRook, kWhiteBishop, kWhiteKnight},
        {kWhiteKing, kBlackKing, kWhiteQueen, kWhitePawn, kBlackRook, kBlackPawn},
        {kWhiteKing, kBlackKing, kBlackBishop, kBlackRook, kBlackPawn, kWhiteKnight},
    };
    int checks = 0;
    for (const auto &material : materials)
        for (int n = 0; n < 2000; ++n) {
            ProbeBoard b = randomBoard(rng, material);
            for (uint32_t m : allMoves(b)) {
                ProbeBoard next;
                ASSERT_TRUE(makeProbeMove(b, next, m));
                deriveBoard(next);
                int32_t expected = sideToMoveInCheck(next);
                checks += expected;
                ASSERT_EQ(givesCheck(b, m), expected) << moveName(m) << " in position " << n;
            }
        }
    EXPECT_GT(checks, 500);
}

TEST(ProbeMoves, GroupTests) {
    ProbeBoard b = boardFromFen("1n5k/P7/8/3pP3/8/8/6r1/K7 w - d6");
    struct Case {
        const char *move;
        int32_t tactical, pawn;
    };
    const Case cases[] = {{"e5d6", 1, 1}, {"a7a8", 1, 1}, {"a7b8", 1, 1},
                          {"e5e6", 0, 1}, {"a1b2", 0, 0}, {"a1b1", 0, 0}};
    for (const Case &c : cases) {
        uint32_t m = makeMoveWord(sq(c.move), sq(c.move + 2));
        EXPECT_EQ(isTactical(b, m), c.tactical) << c.move;
        EXPECT_EQ(isPawnMove(b, m), c.pawn) << c.move;
    }
    struct CheckCase {
        const char *fen;
        const char *move;
        int32_t check;
    };
    const CheckCase checks[] = {
        {"7k/8/8/8/8/8/6r1/K7 b - -", "g2g1", 1},
        {"7k/8/8/8/8/8/6r1/K7 b - -", "g2a2", 1},
        {"7k/8/8/8/8/8/6r1/K7 b - -", "g2g8", 0},
        {"1R2N2k/8/8/8/8/8/8/K7 w - -", "e8f6", 1},  // discovered by the rook
        {"1R2N2k/8/8/8/8/8/8/K7 w - -", "b8c8", 0},
        {"7k/P7/8/8/8/8/8/K7 w - -", "a7a8", 1},  // the new queen checks
        {"7k/8/8/8/8/8/8/KQ6 w - -", "b1b7", 0},
    };
    for (const CheckCase &c : checks) {
        ProbeBoard board = boardFromFen(c.fen);
        EXPECT_EQ(givesCheck(board, makeMoveWord(sq(c.move), sq(c.move + 2))), c.check)
            << c.fen << " " << c.move;
    }
}

TEST(ProbeMakeMove, EnPassantSquareOnlyNextToAnEnemyPawn) {
    ProbeBoard b = boardFromFen("7k/8/8/8/3p4/8/4P3/K7 w - -");
    ProbeBoard next;
    ASSERT_TRUE(makeProbeMove(b, next, makeMoveWord(sq("e2"), sq("e4"))));
    EXPECT_EQ(next.epSquare, sq("e3"));
    EXPECT_EQ(next.blackToMove, 1);
    ProbeBoard c = boardFromFen("7k/8/8/8/p7/8/4P3/K7 w - -");
    ASSERT_TRUE(makeProbeMove(c, next, makeMoveWord(sq("e2"), sq("e4"))));
    EXPECT_EQ(next.epSquare, kNoSquare);
    // A pawn on the h-file looks only to its left.
    ProbeBoard d = boardFromFen("7k/8/8/8/6p1/8/7P/K7 w - -");
    ASSERT_TRUE(makeProbeMove(d, next, makeMoveWord(sq("h2"), sq("h4"))));
    EXPECT_EQ(next.epSquare, sq("h3"));
}

TEST(ProbeMakeMove, CapturesEnPassantAndPromotion) {
    ProbeBoard b = boardFromFen("1n5k/P7/8/3pP3/8/8/6r1/K7 w - d6");
    ProbeBoard next;
    ASSERT_TRUE(makeProbeMove(b, next, makeMoveWord(sq("e5"), sq("d6"))));
    EXPECT_EQ(next.counts[kBlackPawn], 0);
    EXPECT_EQ(next.squares[kWhitePawn][0], sq("d6"));
    ASSERT_TRUE(makeProbeMove(b, next, makeMoveWord(sq("a7"), sq("b8"), kWhiteQueen)));
    EXPECT_EQ(next.counts[kBlackKnight], 0);
    EXPECT_EQ(next.counts[kWhitePawn], 1);
    EXPECT_EQ(next.squares[kWhitePawn][0], sq("e5"));
    ASSERT_EQ(next.counts[kWhiteQueen], 1);
    EXPECT_EQ(next.squares[kWhiteQueen][0], sq("b8"));
    // Promotion code 0 means the mover's queen.
    ASSERT_TRUE(makeProbeMove(b, next, makeMoveWord(sq("a7"), sq("a8"))));
    EXPECT_EQ(next.counts[kWhiteQueen], 1);
    // The successor keeps the parent's move under consideration.
    b.moveUnderConsideration = makeMoveWord(sq("a1"), sq("b2"));
    ASSERT_TRUE(makeProbeMove(b, next, makeMoveWord(sq("a1"), sq("a2"))));
    EXPECT_EQ(next.moveUnderConsideration, b.moveUnderConsideration);
    EXPECT_EQ(next.epSquare, kNoSquare);
}

TEST(ProbeMakeMove, ListThatLacksTheCapturedManIsReported) {
    ProbeBoard b = boardFromFen("7k/8/8/8/8/8/8/K5rR w - -");
    b.counts[kBlackRook] = 0;  // the mailbox still shows the rook on g1
    ProbeBoard next;
    MoveFault fault{};
    EXPECT_FALSE(makeProbeMove(b, next, makeMoveWord(sq("h1"), sq("g1")), &fault));
    EXPECT_EQ(fault.pieceCode, kBlackRook);
    EXPECT_EQ(fault.square, sq("g1"));
}

// Textbook facts of four-man endings, checked on the solver's values with
// the library's own move generator as an independent referee.
#include <gtest/gtest.h>

#include "builder/solver.h"
#include "rules/probe_board.h"
#include "rules/probe_moves.h"

namespace {

using namespace morvexil;
using namespace morvexil::builder;

// State squares run parallel to the material's codes, so index i names the same man in both.
// deriveBoard comes last, once the men and the side to move are set.
ProbeBoard boardOf(const Material &m, const State &s) {
    ProbeBoard b;
    clearProbeBoard(b);
    for (int i = 0; i < m.men(); ++i) addMan(b, m.codes[size_t(i)], s.squares[i]);
    b.blackToMove = s.blackToMove;
    deriveBoard(b);
    return b;
}

void generateAll(ProbeBoard &b) {
    generateCaptures(b);
    generateQuietMoves(b);
}

// Works on a copy, so the caller's move list stays as it was, and derives the board itself, so a
// board fresh from makeProbeMove will do. No moves without check is stalemate and gives false.
bool isCheckmate(ProbeBoard b) {
    deriveBoard(b);
    generateAll(b);
    return b.moveCount == 0 && sideToMoveInCheck(b);
}

// Expects a derived board, unlike isCheckmate, and stops at the first mating move.
bool hasMateInOne(const ProbeBoard &board) {
    ProbeBoard b = board;
    generateAll(b);
    for (int k = 0; k < b.moveCount; ++k) {
        ProbeBoard next;
        if (makeProbeMove(b, next, b.moves[k]) && isCheckmate(next)) return true;
    }
    return false;
}

// File plus rank, odd for light: square 0 gives 0 (dark), square 7 gives 7 (light).
bool lightSquare(int s) { return ((s & 7) + (s >> 3)) % 2 == 1; }

TEST(FourManFacts, BishopsOnOneColourNeverWin) {
    Solver solver;
    const Material m = Material::parse("KBBK");
    const SolvedMaterial *solved = solver.solve(m);
    ASSERT_NE(solved, nullptr);
    uint64_t sameColour = 0, oppositeWins = 0;
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal) continue;
        const State s = solved->stateAt(i);
        // Values are from the mover's side: kWin with White to move and kLoss with Black to move
        // both count. A draw with Black to move would also pass the comparison (false == false),
        // hence the extra test.
        const bool whiteWins = (v == kWin) == (s.blackToMove == 0) && v != kDraw;
        if (lightSquare(s.squares[1]) == lightSquare(s.squares[2])) {
            ++sameColour;
            ASSERT_FALSE(whiteWins) << "state " << i;
        } else {
            oppositeWins += whiteWins;
        }
    }
    // Guards against a loop that passes because it met no such state.
    EXPECT_GT(sameColour, 0u);
    EXPECT_GT(oppositeWins, 1000000u);   // bishops of both colours win almost everywhere
}

TEST(FourManFacts, TwoKnightsWinOnlyWithMateAtHand) {
    Solver solver;
    const Material m = Material::parse("KNNK");
    const SolvedMaterial *solved = solver.solve(m);
    ASSERT_NE(solved, nullptr);
    uint64_t wins = 0;
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal || v == kDraw) continue;
        const State s = solved->stateAt(i);
        ProbeBoard b = boardOf(m, s);
        ASSERT_FALSE(s.blackToMove == 0 && v == kLoss) << "two knights lose, state " << i;
        ASSERT_FALSE(s.blackToMove == 1 && v == kWin) << "lone king wins, state " << i;
        ++wins;
        if (s.blackToMove == 0) {
            ASSERT_TRUE(hasMateInOne(b)) << "white wins without a mate in one, state " << i;
            continue;
        }
        // Black to move and lost: mated now, or every reply allows mate.
        if (isCheckmate(b)) continue;
        // isCheckmate worked on a copy, so b has no moves listed yet.
        generateAll(b);
        // A stalemate is a draw, so a lost state that is not mate must have a reply.
        ASSERT_GT(b.moveCount, 0);
        for (int k = 0; k < b.moveCount; ++k) {
            ProbeBoard next;
            ASSERT_TRUE(makeProbeMove(b, next, b.moves[k]));
            deriveBoard(next);
            ASSERT_TRUE(hasMateInOne(next)) << "black escapes mate, state " << i;
        }
    }
    EXPECT_GT(wins, 0u);
}

}  // namespace

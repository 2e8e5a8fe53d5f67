// Textbook facts of four-man endings, checked on the solver's values with
// the library's own move generator as an independent referee. The values
// are the ones solve_once_test.cpp solved for every test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder/solver.h"
#include "rules/probe_board.h"
#include "rules/probe_moves.h"
#include "solved_store.h"

namespace {

using namespace morvexil;
using namespace morvexil::builder;

ProbeBoard boardOf(const Material &m, const State &s) {
    ProbeBoard b;
    clearProbeBoard(b);
    for (int i = 0; i < m.men(); ++i)
        addMan(b, m.codes[size_t(i)], s.squares[i]);
    b.blackToMove = s.blackToMove;
    deriveBoard(b);
    return b;
}

void generateAll(ProbeBoard &b) {
    generateCaptures(b);
    generateQuietMoves(b);
}

bool isCheckmate(ProbeBoard b) {
    deriveBoard(b);
    generateAll(b);
    return b.moveCount == 0 && sideToMoveInCheck(b);
}

bool hasMateInOne(const ProbeBoard &board) {
    ProbeBoard b = board;
    generateAll(b);
    for (int k = 0; k < b.moveCount; ++k) {
        ProbeBoard next;
        if (makeProbeMove(b, next, b.moves[k]) && isCheckmate(next))
            return true;
    }
    return false;
}

// The solver's value of a probe board (en-passant square included).
uint8_t valueOf(Solver &solver, const ProbeBoard &b) {
    int codes[kMostSolvedMen], squares[kMostSolvedMen], men = 0;
    for (int code = 0; code < kPieceCodes; ++code)
        for (int i = 0; i < b.counts[code]; ++i) {
            if (men == kMostSolvedMen)
                return kIllegal;
            codes[men] = code;
            squares[men++] = b.squares[code][i];
        }
    return solver.value(codes, squares, men, b.blackToMove, b.epSquare);
}

uint8_t invertValue(uint8_t v) {
    return v == kWin ? uint8_t(kLoss) : v == kLoss ? uint8_t(kWin) : v;
}
int goodness(uint8_t v) { return v == kWin ? 2 : v == kDraw ? 1 : 0; }

// One ply of minimax with the library's move generator: the best value
// over the successors, each valued by the solver. Also tells whether the
// result would differ if en passant were ignored after double steps.
uint8_t valueByMoves(Solver &solver, const ProbeBoard &board, bool &enPassantDecides) {
    ProbeBoard b = board;
    deriveBoard(b);
    generateAll(b);
    enPassantDecides = false;
    if (b.moveCount == 0)
        return sideToMoveInCheck(b) ? kLoss : kDraw;
    uint8_t best = kLoss, bestIgnoringEp = kLoss;
    for (int k = 0; k < b.moveCount; ++k) {
        ProbeBoard next;
        EXPECT_TRUE(makeProbeMove(b, next, b.moves[k]));
        const uint8_t v = invertValue(valueOf(solver, next));
        uint8_t plain = v;
        if (next.epSquare != 64) {
            ProbeBoard noEp = next;
            noEp.epSquare = 64;
            plain = invertValue(valueOf(solver, noEp));
        }
        if (goodness(v) > goodness(best))
            best = v;
        if (goodness(plain) > goodness(bestIgnoringEp))
            bestIgnoringEp = plain;
    }
    enPassantDecides = best != bestIgnoringEp;
    return best;
}

bool lightSquare(int s) { return ((s & 7) + (s >> 3)) % 2 == 1; }

TEST(FourManFacts, BishopsOnOneColourNeverWin) {
    Solver solver;
    const Material m = Material::parse("KBBK");
    std::string error;
    const SolvedMaterial *solved = solveShared(solver, m, &error);
    ASSERT_NE(solved, nullptr) << error;
    uint64_t sameColour = 0, oppositeWins = 0;
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal)
            continue;
        const State s = solved->stateAt(i);
        const bool whiteWins = (v == kWin) == (s.blackToMove == 0) && v != kDraw;
        if (lightSquare(s.squares[1]) == lightSquare(s.squares[2])) {
            ++sameColour;
            ASSERT_FALSE(whiteWins) << "state " << i;
        } else {
            oppositeWins += whiteWins;
        }
    }
    EXPECT_GT(sameColour, 0u);
    EXPECT_GT(oppositeWins, 1000000u);  // bishops of both colours win almost everywhere
    EXPECT_EQ(solvedAgain(solver), std::vector<std::string>{});
}

TEST(FourManFacts, TwoKnightsWinOnlyWithMateAtHand) {
    Solver solver;
    const Material m = Material::parse("KNNK");
    std::string error;
    const SolvedMaterial *solved = solveShared(solver, m, &error);
    ASSERT_NE(solved, nullptr) << error;
    uint64_t wins = 0;
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal || v == kDraw)
            continue;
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
        if (isCheckmate(b))
            continue;
        generateAll(b);
        ASSERT_GT(b.moveCount, 0);
        for (int k = 0; k < b.moveCount; ++k) {
            ProbeBoard next;
            ASSERT_TRUE(makeProbeMove(b, next, b.moves[k]));
            deriveBoard(next);
            ASSERT_TRUE(hasMateInOne(next)) << "black escapes mate, state " << i;
        }
    }
    EXPECT_GT(wins, 0u);
    EXPECT_EQ(solvedAgain(solver), std::vector<std::string>{});
}

// Every KPKP position where a double step could be taken en passant, and
// every position where such a capture is on, agrees with one ply of
// minimax over the library's own moves; somewhere the capture must decide.
TEST(FourManFacts, DoubleStepsAreValuedWithTheEnPassantCapture) {
    Solver solver;
    const Material m = Material::parse("KPKP");
    std::string error;
    const SolvedMaterial *solved = solveShared(solver, m, &error);
    ASSERT_NE(solved, nullptr) << error;
    uint64_t doubleSteps = 0, captures = 0, decided = 0;
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal)
            continue;
        const State s = solved->stateAt(i);
        const int mine = s.blackToMove ? s.squares[3] : s.squares[1];
        const int theirs = s.blackToMove ? s.squares[1] : s.squares[3];
        const int startRank = s.blackToMove ? 6 : 1, landing = s.blackToMove ? 4 : 3;
        const bool beside = std::abs((mine & 7) - (theirs & 7)) == 1;
        // The mover's pawn at home with the other pawn waiting beside the
        // landing square: its double step allows the capture.
        if ((mine >> 3) == startRank && (theirs >> 3) == landing && beside) {
            ProbeBoard b = boardOf(m, s);
            bool epDecides = false;
            ASSERT_EQ(valueByMoves(solver, b, epDecides), v) << "double step, state " << i;
            ++doubleSteps;
            decided += epDecides;
        }
        // The other pawn has just made its double step past ours.
        const int justMoved = s.blackToMove ? 3 : 4;
        if ((theirs >> 3) == justMoved && (mine >> 3) == justMoved && beside) {
            ProbeBoard b = boardOf(m, s);
            b.epSquare = theirs + (s.blackToMove ? -8 : 8);
            const int origin = theirs + (s.blackToMove ? -16 : 16);
            if (b.mailbox[b.epSquare] != kNoPiece || b.mailbox[origin] != kNoPiece)
                continue;
            const uint8_t withEp = valueOf(solver, b);
            if (withEp == kIllegal)
                continue;
            bool unused = false;
            ASSERT_EQ(valueByMoves(solver, b, unused), withEp) << "capture on, state " << i;
            ASSERT_GE(goodness(withEp), goodness(v))
                << "the capture made things worse, state " << i;
            ++captures;
        }
    }
    EXPECT_GT(doubleSteps, 10000u);
    EXPECT_GT(captures, 10000u);
    EXPECT_GT(decided, 0u) << "no position where en passant changes the result";
    EXPECT_EQ(solvedAgain(solver), std::vector<std::string>{});
}

// KBNK with White to move is a win, except where Black wins a piece by
// force within a few moves (or is stalemated); the drawn share is small.
bool blackDrawsByForce(ProbeBoard b, int moves);

bool everyWhiteMoveLetsBlackDraw(ProbeBoard b, int moves) {
    deriveBoard(b);
    generateAll(b);
    if (b.moveCount == 0)
        return !sideToMoveInCheck(b);
    for (int k = 0; k < b.moveCount; ++k) {
        ProbeBoard next;
        if (!makeProbeMove(b, next, b.moves[k]))
            return false;
        if (!blackDrawsByForce(next, moves))
            return false;
    }
    return true;
}

bool blackDrawsByForce(ProbeBoard b, int moves) {
    deriveBoard(b);
    generateAll(b);
    if (b.moveCount == 0)
        return !sideToMoveInCheck(b);
    for (int k = 0; k < b.moveCount; ++k) {
        ProbeBoard next;
        if (!makeProbeMove(b, next, b.moves[k]))
            return false;
        if (menCount(next) == 3)
            return true;  // KBK or KNK: a draw
        if (moves > 1 && everyWhiteMoveLetsBlackDraw(next, moves - 1))
            return true;
    }
    return false;
}

TEST(FourManFacts, BishopAndKnightWinUnlessAPieceFalls) {
    Solver solver;
    const Material m = Material::parse("KBNK");
    std::string error;
    const SolvedMaterial *solved = solveShared(solver, m, &error);
    ASSERT_NE(solved, nullptr) << error;
    uint64_t wins = 0, draws = 0, slowDraws = 0;
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal)
            continue;
        const State s = solved->stateAt(i);
        if (s.blackToMove) {
            ASSERT_NE(v, kWin) << "the lone king wins, state " << i;
            continue;
        }
        ASSERT_NE(v, kLoss) << "bishop and knight lose, state " << i;
        if (v == kWin) {
            ++wins;
            continue;
        }
        ++draws;
        // Nearly always a piece falls within two moves; a knight caught in
        // a corner may take one more.
        if (everyWhiteMoveLetsBlackDraw(boardOf(m, s), 2))
            continue;
        ++slowDraws;
        ASSERT_TRUE(everyWhiteMoveLetsBlackDraw(boardOf(m, s), 3))
            << "a draw with both pieces safe, state " << i << ": K" << s.squares[0] << " N"
            << s.squares[1] << " B" << s.squares[2] << " k" << s.squares[3];
    }
    EXPECT_EQ(solved->wins[0], wins);
    EXPECT_GT(wins, 100 * draws);
    EXPECT_LT(slowDraws, 100u);
    EXPECT_EQ(solvedAgain(solver), std::vector<std::string>{});
}

}  // namespace

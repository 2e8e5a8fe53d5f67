// A position and its colour mirror must score the same for the side to
// move: every term is written for White and mirrored for Black, so any
// slip in the mirroring shows up here.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "eval_test_support.h"
#include "test_setup.h"

namespace {

const char *const kPositions[] = {
    // openings and middlegames
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq -",
    "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2NBPN2/PP3PPP/R2QK2R w KQkq -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 b - -",
    "2r2rk1/pb1nqppp/1p2pn2/3p4/2PP4/P1NBPN2/1P1Q1PPP/2R2RK1 w - -",
    "r1b2rk1/ppq2ppp/2n1p3/3pP3/3P4/P1PB1N2/5PPP/R2QK2R w KQ -",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p1N1/2B1P3/3P4/PPP2PPP/RNBQK2R w KQ -",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -",
    "r2q1rk1/pp3ppp/2p5/3pN3/3P4/8/PP3PPP/R2Q1RK1 w - -",
    "rn1qkbnr/ppp1pppp/8/8/8/6P1/PPPPPP1b/RNBQKBNR w KQkq -",
    "1r4k1/1R3ppp/8/8/8/8/1r3PPP/1R4K1 w - -",
    "r5k1/5ppp/8/8/8/8/5PPP/2Q3K1 w - -",
    "6k1/5ppp/6Q1/8/8/8/rr3PPP/6K1 b - -",
    "r3k3/p1p5/1p6/1P1p4/P2P4/8/2P5/4K2R w Kq -",
    "4k3/8/pppppppp/8/PPPPPPPP/8/8/4K3 w - -",
    "4k3/8/8/8/8/8/QQQQ4/QQQQ2K1 w - -",
    // endgames
    "4k3/8/8/8/8/8/4P3/4K3 w - -",
    "4k3/8/8/8/8/8/4P3/4K3 b - -",
    "k7/8/8/8/8/8/P7/K7 w - -",
    "7k/8/8/8/8/8/P7/KB6 w - -",
    "7k/8/8/8/8/8/P7/K1B5 b - -",
    "1k6/8/P7/B7/8/8/8/K7 w - -",
    "k7/P7/1K6/8/8/8/8/8 b - -",
    "2k5/8/P7/8/8/8/8/K5N1 w - -",
    "8/8/8/4k3/8/8/8/4KBN1 w - -",
    "7k/8/8/8/8/8/8/4KBN1 b - -",
    "8/8/8/4k3/8/8/8/3NKN2 w - -",
    "8/8/3nk3/8/8/8/8/3RK3 w - -",
    "8/8/4k3/8/2R5/8/4p3/4K2r w - -",
    "2k5/8/8/3K4/3P4/8/8/r6R w - -",
    "8/5p2/4k3/2b5/8/3B4/5P2/4K3 w - -",
    "7k/p7/8/8/8/8/7P/K7 w - -",
    "8/1p6/8/8/8/8/6P1/k6K w - -",
    "8/5pk1/6p1/3P4/8/6P1/5PK1/8 b - -",
    "8/p4pk1/6p1/8/8/6P1/P4PK1/8 w - -",
    "8/8/3k4/3p4/3P4/3K4/8/8 w - -",
    "8/8/4k3/2p1p3/2P1P3/4K3/8/8 b - -",
    "7k/5Q2/6K1/8/8/8/8/8 b - -",
    "8/1p3k2/p7/P1P5/8/8/5K2/8 w - -",
    "4k3/8/2p5/1pP5/1P6/8/8/4K3 w - -",
    "8/8/8/8/2b5/8/k7/2KR4 w - -",
    "6k1/8/8/8/8/8/1P6/2r3K1 w - -",
    "8/6k1/8/8/8/3b4/P7/K7 w - -",
    // knights on the last rank, which have no square in front of them
    "4N1k1/5p2/8/8/8/8/5P2/4K3 w - -",
    "N5kN/5p2/8/8/8/8/5P2/1n2K3 b - -",
    "4N1r1/1k1r1p1p/p5p1/1ppp4/1bnP2P1/P1PBPK2/5N1P/R4Q1R b - -",
    "3rN1r1/1k3p1p/p7/1ppp2p1/1b1P2P1/P1PBPK2/3R1N1P/5Q1R w - -",
};

class MirrorSymmetry : public ::testing::TestWithParam<const char *> {};

// The first score is stored before the mirror is set up, since the second start replaces the
// current position. White's pawn on e2 with White to move becomes Black's pawn on e7 with Black to
// move, so the scores must be equal, not opposite.
TEST_P(MirrorSymmetry, MirroredPositionScoresTheSame) {
    const std::string fen = GetParam();
    start_game_or_fail(fen);
    const int original = evaluate_current();
    const std::string mirrored = mirror_fen(fen);
    start_game_or_fail(mirrored);
    const int reflection = evaluate_current();
    EXPECT_EQ(original, reflection) << fen << "\nmirror " << mirrored;
}

// The FEN with everything but letters and digits turned into '_'.
std::string fen_name(const ::testing::TestParamInfo<const char *> &info) {
    std::string name = info.param;
    // GoogleTest allows only letters, digits and underscores here, so "K7 w - -" ends up as
    // "K7_w____". The cast matters because isalnum is undefined for negative char values.
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Each position becomes a test of its own, so one failure neither hides nor stops the others.
INSTANTIATE_TEST_SUITE_P(Positions, MirrorSymmetry, ::testing::ValuesIn(kPositions), fen_name);

// Sharing the suite name is fine, as the parameterised tests are registered under
// "Positions/MirrorSymmetry". The round trip compares whole strings, so castling rights, the en
// passant square and the "0 3" counters of one entry must all come back unchanged.
TEST(MirrorSymmetry, MirrorOfMirrorIsTheOriginal) {
    for (const char *fen : kPositions)
        EXPECT_EQ(mirror_fen(mirror_fen(fen)), fen);
}

}  // namespace

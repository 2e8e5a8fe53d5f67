// The material word: exact fields in known positions, no field carrying
// into the next with promoted material, mirror symmetry of the score, and
// the phase-dependent piece-square entries.
#include <gtest/gtest.h>

#include "board/make_move.h"
#include "board/material.h"
#include "board/position.h"
#include "board/setup.h"
#include "board_helpers.h"

namespace {

constexpr Square sq(const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

TEST(Material, StartPosition) {
    setup_or_fail(START_POSITION_EPD);
    const Material m = current_record(position).material;
    EXPECT_EQ(m & 0xFFFF, 32767u);
    EXPECT_EQ(material_score(m), 0);
    EXPECT_EQ(white_units(m), 31);
    EXPECT_EQ(black_units(m), 31);
    EXPECT_EQ(white_rank7_pawns(m), 0);
    EXPECT_EQ(black_rank2_pawns(m), 0);
    EXPECT_EQ(game_phase(position), 0);
}

TEST(Material, PromotedMaterialDoesNotOverflowItsField) {
    // Two queens, two rooks, two bishops and two knights: 40 units.
    setup_or_fail("1n2k3/P7/8/8/8/8/8/RNBQKBNR w KQ - 0 1");
    EXPECT_EQ(white_units(current_record(position).material), 31);
    make_move(position, find_move("a7a8q"));
    const Material m = current_record(position).material;
    EXPECT_EQ(white_units(m), 40);
    EXPECT_EQ(black_units(m), 3);
    EXPECT_EQ(m, compute_material(position));
    EXPECT_GT(material_score(m), 900);

    setup_or_fail("QQQQQQQQ/Q7/8/8/8/8/8/K6k b - - 0 1");
    EXPECT_EQ(white_units(current_record(position).material), 81);
    EXPECT_EQ(black_units(current_record(position).material), 0);
}

TEST(Material, EightPromotionCandidatesAreCounted) {
    setup_or_fail("8/PPPPPPPP/8/8/8/8/pppppppp/K6k w - - 0 1");
    const Material m = current_record(position).material;
    EXPECT_EQ(white_rank7_pawns(m), 8);
    EXPECT_EQ(black_rank2_pawns(m), 8);
    EXPECT_EQ(white_units(m), 0);
}

TEST(Material, MirroredPositionNegatesTheScore) {
    const char *fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "4k3/8/8/8/3n4/8/1Q6/6K1 w - - 0 1",
    };
    for (const char *fen : fens) {
        setup_or_fail(fen);
        const Material m = current_record(position).material;
        setup_or_fail(mirror_fen(fen));
        const Material mirrored = current_record(position).material;
        EXPECT_EQ(material_score(m), -material_score(mirrored)) << fen;
        EXPECT_EQ(white_units(m), black_units(mirrored)) << fen;
        EXPECT_EQ(black_units(m), white_units(mirrored)) << fen;
    }
}

TEST(Material, PhaseAndKingDistanceTerms) {
    // In a bare endgame (phase 10) a pawn has its endgame numbers, plus the
    // advance the late phase gives every rank: rank 6 at phase 10 adds
    // (5 x 7) >> 2. Its diagram entry is the mirrored square.
    setup_or_fail("4k3/8/4P3/8/8/p7/8/4K3 w - - 0 1");
    EXPECT_EQ(game_phase(position), 10);
    const PieceSquareWeights &w = pieceSquareWeights;
    EXPECT_EQ(material_score(MATERIAL_BASE + pieceSquareTable[W_PAWN][sq("e6")]),
              w.endgameValue[PST_PAWN] + w.endgame[PST_PAWN][sq("e6") ^ 56] + ((5 * 7) >> 2));
    // The black pawn on a3 reads the same table at the mirrored square a6.
    EXPECT_EQ(material_score(MATERIAL_BASE + pieceSquareTable[B_PAWN][sq("a3")]),
              -(w.endgameValue[PST_PAWN] + w.endgame[PST_PAWN][sq("a3")] + ((5 * 7) >> 2)));

    // A white knight next to the black king (e3) earns one point more than
    // its placement numbers give, against king distance 2 (b3).
    setup_or_fail("8/8/8/8/3k4/8/8/N3K3 w - - 0 1");
    const int near = material_score(MATERIAL_BASE + pieceSquareTable[W_KNIGHT][sq("e3")]);
    const int far = material_score(MATERIAL_BASE + pieceSquareTable[W_KNIGHT][sq("b3")]);
    const auto &knight = w.endgame[PST_KNIGHT];
    EXPECT_EQ(near - far, knight[sq("e3") ^ 56] - knight[sq("b3") ^ 56] + 1);
}

}  // namespace

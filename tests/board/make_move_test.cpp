// make_move patches the attack map, keys and material word incrementally;
// the oracle is a rebuild of the same position from its board with the same
// piece indexes. unmake_move must restore the board state exactly.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/material.h"
#include "board/position.h"
#include "board/setup.h"
#include "board_helpers.h"

namespace {

struct BoardSnapshot {
    std::array<SquareWord, 64> board;
    std::array<uint32_t, 32> pieceSquare;
    std::array<uint32_t, 16> pieceSet;
    uint32_t orthoSliders, diagSliders;
    int32_t ply, searchPly;
    PlyRecord record;
    // Compares chosen record fields rather than the whole record; bookkeeping such as the
    // remembered table slots may differ after an unmake.
    bool operator==(const BoardSnapshot &o) const {
        const PlyRecord &a = record, &b = o.record;
        const bool sameRecord = a.attacks == b.attacks && a.hashKey == b.hashKey &&
                                a.pawnKey == b.pawnKey && a.epSquare == b.epSquare &&
                                a.castleRights == b.castleRights && a.sideToMove == b.sideToMove &&
                                a.checkers == b.checkers && a.fiftyCounter == b.fiftyCounter &&
                                a.moveListStart == b.moveListStart && a.move == b.move &&
                                a.captured == b.captured && a.material == b.material &&
                                a.probeResult == b.probeResult;
        return board == o.board && pieceSquare == o.pieceSquare && pieceSet == o.pieceSet &&
               orthoSliders == o.orthoSliders && diagSliders == o.diagSliders && ply == o.ply &&
               searchPly == o.searchPly && sameRecord;
    }
};

// Copies only the record at the current ply, so a snapshot can be compared only after unmake_move
// has returned to that same ply.
BoardSnapshot snapshot() {
    const Position &p = position;
    return {p.board,       p.pieceSquare, p.pieceSet,  p.orthoSliders,
            p.diagSliders, p.ply,         p.searchPly, p.plyStack[p.ply]};
}

// Compares every derived field of the current record with a rebuild.
void expect_consistent(const char *context) {
    const Position &p = position;
    PlyRecord &rec = current_record(position);
    HashKey hash = baseKey ^ (rec.sideToMove ? SIDE_TO_MOVE_KEY : 0);
    HashKey pawnKey = baseKey;
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t sq = p.pieceSquare[i];
        if (sq >= 64)
            continue;
        const SquareWord w = p.board[sq];
        ASSERT_EQ(index_of(w), i) << context;
        ASSERT_TRUE(p.pieceSet[w & SQ_KEY] & (1u << i)) << context;
        hash ^= pieceKeys[w & SQ_KEY][sq];
        if ((w & SQ_TYPE) == PAWN)
            pawnKey ^= pieceKeys[((i >> 1) & 8) | (i & 7)][sq];
    }
    EXPECT_EQ(rec.hashKey, hash) << context;
    EXPECT_EQ(rec.pawnKey, pawnKey) << context;
    EXPECT_EQ(rec.material, compute_material(position)) << context;

    const auto incremental = rec.attacks;
    build_attack_map(position);
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(incremental[s], rec.attacks[s]) << context << " square " << s;
    rec.attacks = incremental;
    const uint32_t expectedCheckers = rec.sideToMove ? rec.attacks[p.pieceSquare[16]] & WHITE_HALF
                                                     : rec.attacks[p.pieceSquare[0]] & BLACK_HALF;
    EXPECT_EQ(rec.checkers, expectedCheckers) << context;
}

void walk(int depth, std::string &path) {
    for (Move m : legal_moves()) {
        const BoardSnapshot before = snapshot();
        const size_t length = path.size();
        path += " " + coordinates(m);
        make_move(position, m);
        expect_consistent(path.c_str());
        if (testing::Test::HasFailure())
            return;
        if (depth > 1)
            walk(depth - 1, path);
        unmake_move(position);
        ASSERT_TRUE(snapshot() == before) << "unmake after" << path;
        path.resize(length);
    }
}

TEST(MakeMove, IncrementalStateMatchesRebuildInTheTree) {
    const char *fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    };
    for (const char *fen : fens) {
        setup_or_fail(fen);
        std::string path = fen;
        // Three plies from each position, which between them offer castling, promotions, pins and
        // en passant.
        walk(3, path);
        if (HasFailure())
            return;
    }
}

TEST(MakeMove, RandomGamesStayConsistent) {
    std::mt19937 rng(20261213);
    for (int game = 0; game < 60; ++game) {
        setup_or_fail(START_POSITION_EPD);
        std::string path = "game " + std::to_string(game) + ":";
        std::vector<BoardSnapshot> history;
        for (int ply = 0; ply < PLY_STACK_SIZE - 2; ++ply) {
            const auto moves = legal_moves();
            if (moves.empty())
                break;
            const Move m = moves[rng() % moves.size()];
            history.push_back(snapshot());
            path += " " + coordinates(m);
            make_move(position, m);
            expect_consistent(path.c_str());
            if (HasFailure())
                return;
        }
        while (!history.empty()) {
            unmake_move(position);
            ASSERT_TRUE(snapshot() == history.back()) << path;
            history.pop_back();
        }
    }
}

TEST(MakeMove, CastlingRightsFollowTheKeepMasks) {
    setup_or_fail("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_EQ(current_record(position).castleRights, 0xF000u);
    make_move(position, find_move("e1e2"));
    EXPECT_EQ(current_record(position).castleRights, CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);
    unmake_move(position);
    make_move(position, find_move("a1a8"));
    EXPECT_EQ(current_record(position).castleRights, CASTLE_WHITE_SHORT | CASTLE_BLACK_SHORT);
    unmake_move(position);
    make_move(position, find_move("h1h8"));
    EXPECT_EQ(current_record(position).castleRights, CASTLE_WHITE_LONG | CASTLE_BLACK_LONG);
}

TEST(MakeMove, DoubleStepAlwaysSetsTheEnPassantSquare) {
    setup_or_fail(START_POSITION_EPD);
    make_move(position, find_move("e2e4"));
    EXPECT_EQ(current_record(position).epSquare, 20u);
    EXPECT_EQ(current_record(position).fiftyCounter, 0);
    make_move(position, find_move("g8f6"));
    EXPECT_EQ(current_record(position).epSquare, 0u);
    EXPECT_EQ(current_record(position).fiftyCounter, 1);
}

TEST(MakeMove, VacatedSquareExtendsTheSliderBehind) {
    setup_or_fail("4k3/8/8/8/8/2R5/8/B3K3 w - - 0 1");
    const uint32_t bishopBit = 1u << index_of(position.board[0]);
    EXPECT_FALSE(current_record(position).attacks[27] & bishopBit);  // d4 hidden behind the rook
    make_move(position, find_move("c3c4"));
    for (Square s : {9, 18, 27, 36, 45, 54, 63})
        EXPECT_TRUE(current_record(position).attacks[s] & bishopBit) << s;
}

TEST(MakeMove, DatabaseResultCarriesToTheChild) {
    struct Case {
        int result, side, child;
    };
    // A loss for the side to move stays exact; any other exact result becomes
    // its unverified variant; unknown stays unknown.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 4}, {0, 1, 3},
                          {2, 0, 5}, {2, 1, 5}, {7, 0, 7}, {4, 1, 4}};
    for (const Case &c : cases) {
        setup_or_fail(c.side ? "4k3/8/8/8/8/8/8/4K3 b - - 0 1" : "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
        current_record(position).probeResult = c.result;
        make_move(position, legal_moves().front());
        EXPECT_EQ(current_record(position).probeResult, c.child) << c.result << " side " << c.side;
    }
}

}  // namespace

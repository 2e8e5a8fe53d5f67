// Perft against published counts: the standard positions and the usual
// special cases (en passant pins and checks, castling through or into
// check, promotions out of and into check, stalemates). Every position is
// also run colour-mirrored, which must give the same count.
#include <gtest/gtest.h>

#include <ostream>

#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "board_helpers.h"

namespace {

// One published count. The same number serves the position and its colour mirror.
struct PerftCase {
    // Becomes part of the gtest name, so it must be unique and use just letters, digits and
    // underscores.
    const char *name;
    const char *fen;
    int depth;
    uint64_t nodes;
};

// gtest finds this through argument-dependent lookup, so it must stay in the namespace of
// PerftCase. Without it, failures would show the raw bytes of the struct.
void PrintTo(const PerftCase &c, std::ostream *out) {
    *out << c.name << " (" << c.fen << ", depth " << c.depth << ")";
}

// Depths are chosen per position; the largest count here is position4 with 15833292 leaf nodes.
// Some texts end after the en-passant field, which the setup accepts.
const PerftCase CASES[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4, 4085603},
    {"position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 6, 11030083},
    {"position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292},
    {"position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4,
     3894594},
    {"ep_pinned_on_rank", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888},
    {"ep_pinned_on_diagonal", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 6, 1015133},
    {"ep_gives_check", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467},
    {"short_castle_gives_check", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072},
    {"long_castle_gives_check", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711},
    {"castle_rights", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
    {"castle_prevented", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
    {"promote_out_of_check", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001},
    {"discovered_check", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658},
    {"promote_to_give_check", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 6, 217342},
    {"underpromote_to_check", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
    {"self_stalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217},
    {"stalemate_and_mate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584},
    {"stalemate_and_mate_2", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
};

// The fixture holds nothing but the parameter; the board itself is global state that setup_or_fail
// replaces in each test.
class Perft : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft, MatchesPublishedCount) {
    const PerftCase &c = GetParam();
    setup_or_fail(c.fen);
    EXPECT_EQ(perft(position, c.depth), c.nodes) << c.fen;
}

TEST_P(Perft, MirroredPositionGivesTheSameCount) {
    const PerftCase &c = GetParam();
    const std::string mirrored = mirror_fen(c.fen);
    setup_or_fail(mirrored);
    EXPECT_EQ(perft(position, c.depth), c.nodes) << mirrored;
}

// Twenty cases times two tests give forty tests, with names such as
// Published/Perft.MatchesPublishedCount/kiwipete.
INSTANTIATE_TEST_SUITE_P(Published, Perft, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<PerftCase> &info) {
                             return info.param.name;
                         });

// The two long runs, kept apart so they can run beside the others.
TEST(PerftDeep, StartPositionDepth6) {
    setup_or_fail(START_POSITION_EPD);
    EXPECT_EQ(perft(position, 6), 119060324u);
}

TEST(PerftDeep, KiwipeteDepth5) {
    setup_or_fail("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    EXPECT_EQ(perft(position, 5), 193690690u);
}

}  // namespace

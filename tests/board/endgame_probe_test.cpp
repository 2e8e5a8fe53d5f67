// The adapter on real 3-man tables written by the builder: the lists and
// en-passant square handed to the library, the piece-count gate, the carrying
// of results across moves (checked against fresh probes of the children), and
// the root filter that keeps the engine from spoiling a known result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/endgame_probe.h"
#include "board/init.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "builder/solver.h"
#include "morvexil.h"
#include "positions.h"
#include "test_setup.h"
#include "three_man_tables.h"

namespace {

namespace builder = morvexil::builder;

// The 3-man tables (KQK, KRK, KPK, KBK, KNK) as ztv-build writes them, and
// the library and the engine initialised with them.
void tables_ready() {
    static const bool ready = [] {
        const std::string &dir = three_man_table_folder();
        init_board_once();
        ztvMaxPieces = initializeZtv(dir.c_str(), 0, 16, 0);
        EXPECT_EQ(ztvMaxPieces, 3);
        return true;
    }();
    (void)ready;
}

void set_up(const std::string &fen) {
    tables_ready();
    setup_or_fail(fen);
}

int32_t swap_colours(int32_t r) { return r == 0 ? 1 : r == 1 ? 0 : r == 3 ? 4 : r == 4 ? 3 : r; }

TEST(ProbeLists, EachPieceGetsItsLibraryCode) {
    struct Case {
        const char *fen;
        int32_t code;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3P4/4K3 w - -", ZTV_WHITE_PAWN},
        {"4k3/8/8/8/8/8/3N4/4K3 w - -", ZTV_WHITE_KNIGHT},
        {"4k3/8/8/8/8/8/3B4/4K3 w - -", ZTV_WHITE_BISHOP},
        {"4k3/8/8/8/8/8/3R4/4K3 w - -", ZTV_WHITE_ROOK},
        {"4k3/8/8/8/8/8/3Q4/4K3 w - -", ZTV_WHITE_QUEEN},
        {"4k3/3p4/8/8/8/8/8/4K3 w - -", ZTV_BLACK_PAWN},
        {"4k3/3n4/8/8/8/8/8/4K3 w - -", ZTV_BLACK_KNIGHT},
        {"4k3/3b4/8/8/8/8/8/4K3 w - -", ZTV_BLACK_BISHOP},
        {"4k3/3r4/8/8/8/8/8/4K3 w - -", ZTV_BLACK_ROOK},
        {"4k3/3q4/8/8/8/8/8/4K3 w - -", ZTV_BLACK_QUEEN},
    };
    for (const Case &c : cases) {
        set_up(c.fen);
        ProbeLists lists;
        build_probe_lists(position, lists);
        ASSERT_EQ(lists.men, 3) << c.fen;
        const bool white = c.code < ZTV_BLACK_KING;
        // White men first with the king leading, then Black's from its king.
        const std::vector<int32_t> want =
            white ? std::vector<int32_t>{ZTV_WHITE_KING, c.code, ZTV_BLACK_KING, 12}
                  : std::vector<int32_t>{ZTV_WHITE_KING, ZTV_BLACK_KING, c.code, 12};
        EXPECT_EQ(std::vector<int32_t>(lists.pieces.begin(), lists.pieces.begin() + 4), want)
            << c.fen;
        EXPECT_EQ(lists.squares[0], 4) << c.fen;
        EXPECT_EQ(lists.squares[white ? 2 : 1], 60) << c.fen;
        EXPECT_EQ(lists.squares[white ? 1 : 2], white ? 11 : 51) << c.fen;
    }
}

TEST(ProbeLists, EnPassantSquareOnlyWhenAPawnOfTheMoverCanTakeThere) {
    // {fen, en-passant target put into the record (0 = none), expected}
    struct Case {
        const char *fen;
        uint32_t ep;
        int32_t want;
    };
    const Case cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - -", 43, 43},  // e5xd6 possible
        {"4k3/8/8/2Pp4/8/8/8/4K3 w - -", 43, 43},  // c5xd6 possible
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - -", 19, 19},  // e4xd3 possible
        {"4k3/8/8/3p3P/8/8/8/4K3 w - -", 43, 64},  // no white pawn beside d5
        {"4k3/8/8/P2p4/8/8/8/4K3 w - -", 43, 64},  // a5 is two files away
        {"4k3/8/8/8/P2P4/8/8/4K3 b - -", 19, 64},  // Black has no pawn at all
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 64},
    };
    for (const Case &c : cases) {
        set_up(c.fen);
        current_record(position).epSquare = c.ep;
        ProbeLists lists;
        build_probe_lists(position, lists);
        EXPECT_EQ(lists.epSquare, c.want) << c.fen;
    }
}

TEST(ProbeEndgame, PieceCountGateFollowsTheLargestTable) {
    tables_ready();
    const int saved = ztvMaxPieces;
    ztvMaxPieces = 5;
    // An unverified value is overwritten only when the library is asked; with
    // no 5-man table it answers 7.
    struct Case {
        const char *fen;
        bool asked;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/1NBR4/4K3 w - -", true},   // three besides the kings
        {"4k3/8/8/8/8/8/QNBR4/4K3 w - -", false},  // four
        {"4k3/3p4/8/8/8/8/2PR4/4K3 b - -", true},
        {"4k3/2pp4/8/8/8/8/2PR4/4K3 b - -", false},
    };
    for (const Case &c : cases) {
        set_up(c.fen);
        current_record(position).probeResult = 4;
        EXPECT_EQ(probeEndgame(position, endgameProbeMemory, 0), c.asked ? 7 : 4) << c.fen;
    }
    ztvMaxPieces = saved;
}

// Answers the engine keeps from earlier probes: every position two plies
// from a few roots, asked twice (the second time from what the first one
// kept), answers as the library does. The first two roots differ only in
// the side to move, so the same men stand on the same squares with either
// side to move, and their results differ.
TEST(ProbeEndgame, RepeatedProbesAnswerAsTheLibrary) {
    const char *fens[] = {"8/8/4k3/8/8/8/4P3/4K3 w - -", "8/8/4k3/8/8/8/4P3/4K3 b - -",
                          "8/8/8/8/8/2k5/8/KQ6 b - -", "8/8/8/3k4/3R4/8/8/K7 b - -",
                          "8/2k5/8/8/3K4/8/1P6/8 w - -"};
    int compared = 0;
    for (const char *fen : fens) {
        set_up(fen);
        for (Move first : legal_moves()) {
            make_move(position, first);
            for (Move second : legal_moves()) {
                make_move(position, second);
                ProbeLists lists;
                build_probe_lists(position, lists);
                const int32_t library = probeZTV(lists.pieces.data(), lists.squares.data(),
                                                 lists.epSquare, lists.blackToMove, 0);
                for (int round = 0; round < 2; ++round) {
                    current_record(position).probeResult = ZTV_NO_TABLE;
                    ASSERT_EQ(probeEndgame(position, endgameProbeMemory, 0), library)
                        << fen << " round " << round;
                }
                ++compared;
                unmake_move(position);
            }
            unmake_move(position);
        }
    }
    EXPECT_GT(compared, 250);
}

TEST(ProbeEndgame, SetupProbesAndMirrorsSwapTheResult) {
    struct Case {
        const char *fen;
        int32_t want;
    };
    const Case cases[] = {
        {"8/8/8/8/8/2k5/8/KQ6 w - -", 1},   {"8/8/8/8/8/2k5/8/KQ6 b - -", 1},
        {"8/8/8/8/8/1k6/8/KR6 b - -", 1},   {"8/8/8/8/8/8/2k5/K2R4 b - -", 2},  // Kxd1
        {"8/8/4k3/8/8/8/4P3/4K3 w - -", 2}, {"8/8/4K3/8/4P3/8/8/4k3 w - -", 1},
        {"8/8/8/8/8/2k5/8/KB6 w - -", 2},
    };
    for (const Case &c : cases) {
        set_up(c.fen);
        EXPECT_EQ(current_record(position).probeResult, c.want) << c.fen;
        set_up(mirror_fen(c.fen));
        EXPECT_EQ(current_record(position).probeResult, swap_colours(c.want)) << mirror_fen(c.fen);
    }
}

// Every move of the losing side keeps the exact loss, and a fresh probe of
// the child agrees; every move of the winner, and every move from a draw,
// leaves the result marked unverified.
TEST(Carry, LoserKeepsTheExactResultOthersGetItUnverified) {
    const char *fens[] = {
        "8/8/8/8/8/2k5/8/KQ6 w - -",   "8/8/8/8/8/2k5/8/KQ6 b - -",   "8/8/8/8/3k4/8/8/KR6 b - -",
        "8/8/4k3/8/8/8/4P3/4K3 w - -", "8/8/4k3/8/8/8/4P3/4K3 b - -",
    };
    for (const std::string base : fens) {
        for (const std::string &fen : {base, mirror_fen(base)}) {
            set_up(fen);
            const int32_t parent = current_record(position).probeResult;
            ASSERT_LE(parent, 2) << fen;
            const bool loserMoves = parent == int32_t(current_record(position).sideToMove);
            for (Move m : legal_moves()) {
                make_move(position, m);
                const int32_t carried = current_record(position).probeResult;
                current_record(position).probeResult = ZTV_NO_TABLE;
                const int32_t fresh = probeEndgame(position, endgameProbeMemory, 0);
                unmake_move(position);
                if (loserMoves) {
                    EXPECT_EQ(carried, parent) << fen;
                    EXPECT_EQ(fresh, parent) << fen;
                } else {
                    EXPECT_EQ(carried, parent + 3) << fen;
                }
            }
        }
    }
}

TEST(Carry, LibraryErrorCodesAreNotInherited) {
    set_up("8/8/8/8/8/2k5/8/KQ6 w - -");
    const Move m = legal_moves().front();
    for (int32_t code : {8, 9, 10}) {
        current_record(position).probeResult = code;
        make_move(position, m);
        EXPECT_EQ(current_record(position).probeResult, 7) << code;
        unmake_move(position);
    }
    for (int32_t code : {3, 4, 5, 7}) {  // unverified and unknown values pass on as they are
        current_record(position).probeResult = code;
        make_move(position, m);
        EXPECT_EQ(current_record(position).probeResult, code) << code;
        unmake_move(position);
    }
}

std::vector<Move> root_list() {
    std::vector<Move> out;
    for (int i = 0; i < gameRoot.keptRootMoveCount; ++i)
        out.push_back(gameRoot.keptRootMoves[size_t(i)]);
    return out;
}

// A drawn root where the only drawing move takes the rook: every other king
// move leaves a lost KRK, and the filter must not offer it.
TEST(RootFilter, DropsMovesThatSpoilAKnownResult) {
    for (const std::string &fen :
         {std::string("8/8/8/3k4/3R4/8/8/K7 b - -"), mirror_fen("8/8/8/3k4/3R4/8/8/K7 b - -")}) {
        set_up(fen);
        ASSERT_EQ(new_root(), 0);
        ASSERT_EQ(gameRoot.rootProbe, 2) << fen;
        const std::vector<Move> roots = root_list();
        ASSERT_EQ(roots.size(), 1u) << fen;
        EXPECT_TRUE(roots[0] & MOVE_CAPTURE) << fen;
        EXPECT_GT(legal_moves().size(), 1u) << fen;
    }
}

TEST(RootFilter, KeepsEveryMoveThatHoldsTheWin) {
    // With the queen next to the black king most queen moves still win, but
    // moves that hang the queen or stalemate must go.
    for (const std::string &fen :
         {std::string("8/8/8/8/8/2k5/8/KQ6 w - -"), std::string("k7/8/1K6/8/8/8/8/1Q6 w - -")}) {
        set_up(fen);
        ASSERT_EQ(new_root(), 0);
        ASSERT_EQ(gameRoot.rootProbe, 1) << fen;
        const std::vector<Move> roots = root_list();
        const std::vector<Move> legal = legal_moves();
        ASSERT_FALSE(roots.empty()) << fen;
        EXPECT_LT(roots.size(), legal.size()) << fen;
        size_t winning = 0;
        for (Move m : legal) {
            make_move(position, m);
            current_record(position).probeResult = ZTV_NO_TABLE;
            winning += probeEndgame(position, endgameProbeMemory, 0) == 1;
            unmake_move(position);
        }
        EXPECT_EQ(roots.size(), winning) << fen;
    }
}

}  // namespace

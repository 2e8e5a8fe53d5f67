// Whole searches on small positions: mate scores, determinism, limits,
// the input hook, the stalemate guard of futility pruning and the bounds of
// the fixed tables.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "board/legal.h"
#include "board/make_move.h"
#include "search/alpha_beta.h"
#include "search/depth_step.h"
#include "search/move_ordering.h"
#include "search/quiescence.h"
#include "search/repetition.h"
#include "search/root_search.h"
#include "search_fixture.h"

namespace {

Move coordinate_move(const char *text) {
    Square from = (text[0] - 'a') + 8 * (text[1] - '1');
    Square to = (text[2] - 'a') + 8 * (text[3] - '1');
    for (int i = 0; i < rootMoves.count; ++i)
        if (move_from(rootMoves.list[i].move) == from && move_to(rootMoves.list[i].move) == to)
            return rootMoves.list[i].move;
    return 0;
}

class SearchBehaviourTest : public SearchTest {};

// A side mated at search ply p scores p - 32767; the root sees the win.
TEST_F(SearchBehaviourTest, MateScoresCountThePliesToMate) {
    struct MateCase {
        const char *fen;
        const char *move;
        int score;
    };
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "a1a8", 32766},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq -", "d5f6", 32764},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", "f6a6", 32762},
    };
    for (const auto &c : cases) {
        set_up(c.fen);
        searchLimits.maxIteration = 8;
        SearchResult r = search_now();
        EXPECT_EQ(r.line[0], coordinate_move(c.move)) << c.fen;
        EXPECT_EQ(r.score, c.score) << c.fen;
    }
}

TEST_F(SearchBehaviourTest, TheSameSearchFromClearedTablesVisitsTheSameNodes) {
    const char *fens[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    };
    for (const char *fen : fens) {
        std::uint64_t nodes[2];
        Move best[2];
        for (int run = 0; run < 2; ++run) {
            set_up(fen);
            searchLimits.maxIteration = 5;
            SearchResult r = search_now();
            nodes[run] = r.nodes;
            best[run] = r.line[0];
            EXPECT_EQ(r.depth, 5) << fen;
        }
        EXPECT_EQ(nodes[0], nodes[1]) << fen;
        EXPECT_EQ(best[0], best[1]) << fen;
        EXPECT_GT(nodes[0], 1000u) << fen;
    }
}

// From a lost game: with both sides able to castle long, a long-castling
// killer met a rook that had reached e8 after its king castled short. Played
// as castling, it jumped the empty a8 corner and moved the White king's
// square in the piece list (make_move reports the piece it cannot place);
// the search must play only real moves and leave the root as it found it.
TEST_F(SearchBehaviourTest, CastlingKillersLeaveTheRootIntact) {
    set_up("r3k2r/1ppq1ppp/p1n3n1/2Pp4/Q3p3/2P1B3/PP2PPPP/R3KB1R b KQkq - 0 11");
    const auto board = position.board;
    const auto pieceSquare = position.pieceSquare;
    const auto pieceSet = position.pieceSet;
    const PlyRecord root = current_record(position);
    searchLimits.maxIteration = 7;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    SearchResult r = search_now();
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.depth, 7);
    EXPECT_EQ(output.find("Invalid"), std::string::npos) << output.substr(0, 2000);
    EXPECT_EQ(output.find("Illegal hash move"), std::string::npos) << output.substr(0, 2000);
    EXPECT_EQ(position.ply, 0);
    EXPECT_TRUE(position.board == board);
    EXPECT_TRUE(position.pieceSquare == pieceSquare);
    EXPECT_TRUE(position.pieceSet == pieceSet);
    EXPECT_EQ(position.pieceSquare[0], 4u);    // e1
    EXPECT_EQ(position.pieceSquare[16], 60u);  // e8
    EXPECT_EQ(current_record(position).hashKey, root.hashKey);
    EXPECT_TRUE(current_record(position).attacks == root.attacks);
}

TEST_F(SearchBehaviourTest, LimitsStopWhereSet) {
    const char *fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    set_up(fen);
    searchLimits.maxIteration = 3;
    SearchResult byDepth = search_now();
    EXPECT_EQ(byDepth.depth, 3);  // iteration 4 stops at its first node

    set_up(fen);
    searchLimits.maxIteration = 0;
    searchLimits.maxNodes = 20000;
    SearchResult byNodes = search_now();
    EXPECT_GT(byNodes.nodes, 20000u);
    EXPECT_LT(byNodes.nodes, 20000u + 5000u);
    EXPECT_NE(byNodes.line[0], 0u);

    set_up(fen);
    searchLimits.hardTime = 0.3;
    auto start = std::chrono::steady_clock::now();
    SearchResult byTime = search_now();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.3 + 0.5);
    EXPECT_GE(byTime.depth, 1);
}

// A node limit ends the search at the first full-width node past it: only
// the quiescence nodes of the node before can lie beyond. The same limit
// gives the same search every time.
TEST_F(SearchBehaviourTest, ANodeLimitIsMetAtTheFirstNodePastIt) {
    const char *fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    for (const std::uint64_t limit : {20000u, 33333u, 50001u}) {
        set_up(fen);
        searchLimits.maxNodes = limit;
        const SearchResult first = search_now();
        EXPECT_GT(first.nodes, limit);
        EXPECT_LT(first.nodes, limit + 200) << limit;
        set_up(fen);
        searchLimits.maxNodes = limit;
        const SearchResult again = search_now();
        EXPECT_EQ(again.nodes, first.nodes);
        EXPECT_EQ(again.score, first.score);
        EXPECT_EQ(again.line[0], first.line[0]);
    }
}

// The interface may ask for some root moves only.
TEST_F(SearchBehaviourTest, SearchMovesRestrictTheRootList) {
    set_up(START_POSITION_EPD);
    const Move wanted[] = {coordinate_move("h2h3"), coordinate_move("a2a3")};
    EXPECT_EQ(restrict_root_moves(wanted), 2);
    searchLimits.maxIteration = 3;
    const SearchResult r = search_now();
    EXPECT_TRUE(r.line[0] == wanted[0] || r.line[0] == wanted[1]);
    // Moves the list does not hold leave it whole.
    set_up(START_POSITION_EPD);
    const Move none[] = {NULL_MOVE};
    EXPECT_EQ(restrict_root_moves(none), 20);
}

// A front end's thinking hook sees every new best line with its first move
// made on the board, and the last line it sees is the one returned.
std::vector<ThinkingReport> reports;
bool hookSawTheMoveMade = true;
void record_report(const ThinkingReport &report) {
    reports.push_back(report);
    hookSawTheMoveMade &=
        position.ply == 1 && current_record(position).move == searchThread.pv[0][0];
}

TEST_F(SearchBehaviourTest, TheThinkingHookSeesEveryNewBestLine) {
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    reports.clear();
    searchHooks.thinking = record_report;
    searchLimits.maxIteration = 5;
    const SearchResult r = search_now();
    searchHooks.thinking = nullptr;
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(hookSawTheMoveMade);
    for (int depth = 1; depth <= 5; ++depth)
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&](const ThinkingReport &t) {
            return t.depth == depth;
        })) << depth;
    EXPECT_EQ(reports.back().depth, 5);
    EXPECT_EQ(reports.back().score, r.score);
    EXPECT_GE(searchThread.selDepth, 5);
    EXPECT_EQ(position.ply, 0);
}

// A search always completes its first iteration, however small the limit.
TEST_F(SearchBehaviourTest, TheFirstIterationAlwaysCompletes) {
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    searchLimits.maxNodes = 1;
    SearchResult r = search_now();
    EXPECT_EQ(r.depth, 1);
    EXPECT_NE(r.line[0], 0u);
}

// The "?" command sets the node limit to 1 through the input hook: the
// search then stops at its next check and still returns a move.
std::uint64_t moveNowAt = 0;
bool moveNowAfterFirstIteration = false;
bool move_now_poll() {
    if (searchLimits.maxNodes != 1) {
        moveNowAt = searchThread.nodeCount;
        moveNowAfterFirstIteration = searchState.firstIterationDone;
    }
    searchLimits.maxNodes = 1;
    return true;
}
int pollCalls = 0;
bool idle_poll() {
    ++pollCalls;
    return true;
}

TEST_F(SearchBehaviourTest, MoveNowStopsAtTheNextCheck) {
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    searchHooks.inputPoll = move_now_poll;
    moveNowAt = 0;
    SearchResult r = search_now();
    ASSERT_GT(moveNowAt, 0u);
    EXPECT_GE(r.depth, 1);
    EXPECT_LT(r.depth, 30);
    EXPECT_NE(r.line[0], 0u);
    ASSERT_TRUE(moveNowAfterFirstIteration);
    EXPECT_LT(r.nodes, moveNowAt + 10000);  // the next clock check, a few hundred nodes on
}

TEST_F(SearchBehaviourTest, AnIdlePollNeverStopsTheSearch) {
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    searchLimits.maxIteration = 5;
    SearchResult quiet = search_now();
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    searchLimits.maxIteration = 5;
    pollCalls = 0;
    searchHooks.inputPoll = idle_poll;
    SearchResult polled = search_now();
    EXPECT_GT(pollCalls, 0);
    EXPECT_EQ(polled.nodes, quiet.nodes);
    EXPECT_EQ(polled.depth, 5);
}

// A second search of the same root starts afresh: a mate found before does
// not end it before its first iteration.
TEST_F(SearchBehaviourTest, RootScoresAreResetForEverySearch) {
    set_up("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -");
    searchLimits.maxIteration = 4;
    SearchResult first = search_now();
    ASSERT_GT(first.score, 32000);
    SearchResult second = search_now();
    EXPECT_EQ(second.line[0], first.line[0]);
    EXPECT_GT(second.nodes, 1u);
}

TEST_F(SearchBehaviourTest, ASingleLegalMoveIsPlayedAtOnce) {
    set_up("7k/8/8/8/8/8/8/6RK b - -");  // only Kh7
    ASSERT_EQ(rootMoves.count, 1);
    SearchResult r = search_now();
    EXPECT_EQ(r.nodes, 1u);
    EXPECT_EQ(r.line[0], rootMoves.list[0].move);
}

// At a horizon node far below alpha, quiet moves are skipped; a side
// without any legal move must still score a stalemate, not the skip value.
TEST_F(SearchBehaviourTest, FutilityDoesNotHideAStalemate) {
    set_up("k7/8/1Q6/8/8/8/8/7K b - -");
    ASSERT_EQ(rootMoves.count, 0);
    searchState = SearchState{};
    reset_thread_counters();
    searchThread.iteration = 1;
    int score = alpha_beta(searchThread, 0, 1, 10);
    EXPECT_EQ(score, 0);
}

TEST_F(SearchBehaviourTest, NoMoveInAMatedOrStalematedRoot) {
    for (const char *fen : {"k7/8/1Q6/8/8/8/8/7K b - -", "k7/1Q6/1K6/8/8/8/8/8 b - -"}) {
        set_up(fen);
        SearchResult r = search_now();
        EXPECT_EQ(r.line[0], 0u) << fen;
    }
}

// Many queens fill the move lists; a long search must keep within the
// ply stack and the move buffer.
TEST_F(SearchBehaviourTest, CrowdedPositionsStayInsideTheFixedTables) {
    set_up("k7/qqqq4/8/8/8/8/4QQQQ/7K w - -");
    searchLimits.maxNodes = 60000;
    SearchResult r = search_now();
    EXPECT_NE(r.line[0], 0u);
    EXPECT_LT(position.ply, 1);
}

TEST_F(SearchBehaviourTest, TheDepthStepAfterANullMove) {
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    make_move(position, rootMoves.list[0].move);
    make_null_move(position);
    EXPECT_EQ(next_depth(searchThread, 56, 0), 16);
    EXPECT_EQ(next_depth(searchThread, 40, 0), -16);
    unmake_null_move(position);
    unmake_move(position);
}

}  // namespace

namespace {

class DepthStepTest : public SearchTest {};

// Near the horizon: checks are extended by how forced they are, and the
// reply to a check by how many moves the checked side had.
TEST_F(DepthStepTest, ShallowRuleNearTheHorizon) {
    set_up("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -");
    make_move(position, coordinate_move("a1a8"));  // mate: no evasion at all
    EXPECT_EQ(next_depth(searchThread, 20, 0), 18);
    unmake_move(position);

    set_up("4k3/8/8/8/8/8/8/R3K3 w - -");
    make_move(position, coordinate_move("a1a8"));  // three king moves, search ply 1
    EXPECT_EQ(next_depth(searchThread, 20, 0), 10);
    unmake_move(position);

    set_up("7k/8/8/8/8/8/6PP/R5K1 w - -");
    make_move(position, coordinate_move("a1a8"));  // two king moves
    ASSERT_EQ(next_depth(searchThread, 20, 0), 20 - 16 + 12 - 2);
    make_move(position, make_move_word(63, 55));  // Kh7
    EXPECT_EQ(next_depth(searchThread, 20, 0), 14);
    unmake_move(position);
    unmake_move(position);

    set_up("4k3/8/8/8/8/8/8/R3K3 w - -");
    make_move(position, coordinate_move("a1a8"));
    next_depth(searchThread, 20, 0);
    make_move(position, make_move_word(60, 52));  // Ke7, after a check with three moves
    EXPECT_EQ(next_depth(searchThread, 20, 0), 9);
    EXPECT_EQ(next_depth(searchThread, 10, 0), -1);
    unmake_move(position);
    unmake_move(position);
}

// From depth 24 on the model decides; its output maps onto the extension
// table and claims the node's transposition slot.
TEST_F(DepthStepTest, TheModelRunsFromDepth24) {
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    make_move(position, rootMoves.list[0].move);
    current_record(position).ttEntry = nullptr;
    int n = next_depth(searchThread, 24, 0);
    int k = model_output(searchThread.depthStepTrace.lastFeatures);
    EXPECT_NE(current_record(position).ttEntry, nullptr);
    if (k > 18)
        EXPECT_EQ(n, 22);
    else if (k < -10)
        EXPECT_EQ(n, 0);
    else
        EXPECT_GE(n, 24 - 16 - 7);
    for (int i = 0; i < kFeatureCount; ++i) {
        EXPECT_GE(searchThread.depthStepTrace.lastFeatures[i], 0) << i;
        EXPECT_LT(searchThread.depthStepTrace.lastFeatures[i], kFeatureSizes[i]) << i;
    }
    unmake_move(position);
}

// The two pair tables with weights keep them (whatever a fit writes into the
// other tables), every pair weight stays within -43..70, and every sum of
// one single weight per feature and one pair weight per pair within
// -996..1181, so the model's output stays within the extension table's
// reach.
TEST_F(DepthStepTest, TheModelKeepsItsGivenTablesAndRanges) {
    EXPECT_EQ(pair_weight(2, 3, 4, 0), 32);  // F3 x F4
    EXPECT_EQ(pair_weight(2, 3, 2, 0), -25);
    EXPECT_EQ(pair_weight(1, 3, 4, 0), 5);  // F2 x F4
    EXPECT_EQ(pair_weight(1, 3, 1, 2), -4);
    int lowest = 0, highest = 0;
    for (int i = 0; i < kFeatureCount; ++i) {
        int lo = 1000, hi = -1000;
        for (int v = 0; v < kFeatureSizes[i]; ++v) {
            lo = std::min(lo, single_weight(i, v));
            hi = std::max(hi, single_weight(i, v));
        }
        lowest += lo;
        highest += hi;
        for (int j = i + 1; j < kFeatureCount; ++j) {
            lo = 1000;
            hi = -1000;
            for (int a = 0; a < kFeatureSizes[i]; ++a) {
                for (int b = 0; b < kFeatureSizes[j]; ++b) {
                    const int w = pair_weight(i, j, a, b);
                    EXPECT_GE(w, -43) << i << " " << j;
                    EXPECT_LE(w, 70) << i << " " << j;
                    lo = std::min(lo, w);
                    hi = std::max(hi, w);
                }
            }
            lowest += lo;
            highest += hi;
        }
    }
    EXPECT_GE(lowest, -996);
    EXPECT_LE(highest, 1181);
    // The output is floor((sum + 50) / 16), rounding down below zero too.
    std::array<int, kFeatureCount> f = {};
    int sum = 0;
    for (int i = 0; i < kFeatureCount; ++i) {
        sum += single_weight(i, 0);
        for (int j = i + 1; j < kFeatureCount; ++j)
            sum += pair_weight(i, j, 0, 0);
    }
    const int floored = (sum + 50) >= 0 ? (sum + 50) / 16 : -((-(sum + 50) + 15) / 16);
    EXPECT_EQ(model_output(f), floored);
}

}  // namespace

namespace {

// When the endgame-table filter leaves no root move although the position
// has legal moves, the search falls back on all of them.
TEST_F(SearchBehaviourTest, AnEmptiedRootListFallsBackOnTheLegalMoves) {
    set_up("4k3/8/4K3/8/8/8/8/R7 w - -");
    rootMoves.count = 0;
    rootMoves.list[0] = {0, 0, 0};
    searchLimits.maxIteration = 3;
    SearchResult r = search_now();
    EXPECT_GT(rootMoves.count, 1);
    EXPECT_EQ(r.line[0], coordinate_move("a1a8"));
}

}  // namespace

// The start position is a position like any other for repetition: after
// Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 in the game, Ng8 inside the search brings
// the start position back for the third time.
TEST_F(SearchBehaviourTest, TheStartPositionCountsForRepetition) {
    set_up("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_EQ(gameHistory.lastIrreversible, NO_IRREVERSIBLE_MOVE);
    for (const char *text : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}) {
        make_move(position, coordinate_move(text));
        new_root();
    }
    make_move(position, coordinate_move("f6g8"));
    EXPECT_TRUE(is_repetition(position));
    unmake_move(position);
}

namespace {

// Delta pruning skips hopeless captures and credits them with alpha plus a
// margin. With alpha a mate score that credit is a mate that is not there:
// no position below may score a mate it cannot show.
TEST_F(SearchBehaviourTest, QuiescenceNeverCreditsASkippedMoveWithAMate) {
    struct WindowCase {
        const char *name;
        const char *fen;
        int alpha;
    };
    const WindowCase cases[] = {
        // In check by a rook along the first rank, no flight square: the
        // only evasions, Bd1 and Qd1, lose material by exchange, yet Bd1
        // Rxd1+ Qxd1 is no mate.
        {"evasions below a mated alpha", "3Q4/8/k7/8/8/1B2n3/6PP/r6K w - -", -32700},
        // Rxd5 loses the exchange; a mate is asked for and none exists.
        {"losing capture below a mate to reach", "r3k3/8/1n6/3p4/8/8/3R4/4K3 w - -", 32600},
    };
    for (const auto &c : cases) {
        set_up(c.fen);
        searchThread.qsEntryPly = position.searchPly;
        const int score = quiesce(searchThread, c.alpha, c.alpha + 1);
        EXPECT_GT(score, -MATE_THRESHOLD) << c.name;
        EXPECT_LT(score, MATE_THRESHOLD) << c.name;
    }
}

// The deepening stops on a mate only once the iterations have reached it.
TEST_F(SearchBehaviourTest, DeepeningStopsAtAProvenMate) {
    set_up("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -");  // mate in 3 moves, 5 plies
    SearchResult r = search_now();
    EXPECT_EQ(r.score, 32762);
    EXPECT_GE(r.depth + 1, 5);   // the last iteration covers the 5 plies
    EXPECT_LE(r.depth + 1, 30);  // and ends the search
}

// A root in trouble at the end of an iteration (its first move failed low
// and nothing recovered) keeps its extra time into the next iteration:
// under a soft limit long past, that iteration still searches its first
// move instead of stopping at its first node.
TEST_F(SearchBehaviourTest, TroubleAtTheRootCarriesIntoTheNextIteration) {
    struct RootCase {
        const char *name;
        const char *fen;
        bool inTrouble;
    };
    const RootCase cases[] = {
        {"a rook down", "4k3/8/8/8/8/4r3/PPP5/1K6 w - -", true},
        {"a pawn up", "4k3/pp6/8/8/8/8/PPP5/1K6 w - -", false},
    };
    for (const auto &c : cases) {
        set_up(c.fen);
        searchLimits.maxIteration = 1;
        const std::uint64_t firstIteration = search_now().nodes;
        set_up(c.fen);
        // The node clock (a billion nodes a second) makes the soft limit
        // pass at the second node, independent of the wall clock's grain.
        searchLimits = {0, 1e-9, 0.0, 0, 1e9};
        const std::uint64_t nodes = search_now().nodes;
        if (c.inTrouble)
            EXPECT_GT(nodes, firstIteration + 50) << c.name;
        else
            EXPECT_LE(nodes, firstIteration + 1) << c.name;
    }
}

// A move that a full-window search proved better than the best so far
// stays best when the next, wider search of it fails low: the root does not
// fall back on the old move. The fail-high is planted in the table (an
// upper bound for the reply position at a large depth), the wider search
// finds the real, lower value.
TEST_F(SearchBehaviourTest, AFailHighContradictedByTheWiderSearchKeepsTheNewMove) {
    set_up("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    const Move oldBest = coordinate_move("e2e4");
    const Move newMove = coordinate_move("d2d4");
    int k = 0;
    for (int i = 0; i < rootMoves.count; ++i) {
        if (rootMoves.list[i].move == oldBest)
            std::swap(rootMoves.list[i], rootMoves.list[0]);
    }
    for (int i = 0; i < rootMoves.count; ++i)
        if (rootMoves.list[i].move == newMove)
            k = i;
    ASSERT_GT(k, 0);
    const int best = 200;  // far above what d4 is worth two plies deep
    rootMoves.list[0].score = best;
    searchThread.pv[0][0] = oldBest;
    searchThread.pv[0][1] = 0;

    make_move(position, newMove);
    tt_probe(searchThread);
    tt_store(searchThread, -best - 50, 800, TT_UPPER, 0);
    unmake_move(position);

    searchThread.iteration = 2;
    searchThread.rootBestScore = best;
    EXPECT_EQ(search_root_move(searchThread, k, 2, best, best + 1, best), 1);
    EXPECT_EQ(searchThread.pv[0][0], newMove);
    EXPECT_EQ(rootMoves.list[k].score, best + 50);
}

}  // namespace

// The quiet moves tried before a cutoff lose history by the cutoff's depth,
// never below zero (the counters are unsigned: a wrap would put a failing
// move first).
TEST_F(SearchBehaviourTest, QuietMovesTriedBeforeACutoffLoseHistory) {
    clear_killers_and_history(searchThread.heuristics);
    const std::uint32_t tried = make_move_word(12, 28), cutter = make_move_word(6, 21);
    const std::uint32_t fresh = make_move_word(11, 27);
    record_cutoff(searchThread, tried, 40, 3);
    const std::array<std::uint32_t, 2> failed = {tried, fresh};
    record_quiet_failures(searchThread, failed.data(), 2, 24);
    record_cutoff(searchThread, cutter, 24, 3);
    EXPECT_EQ(history_counter(searchThread, tried), 16u);
    EXPECT_EQ(history_counter(searchThread, fresh), 0u);
    EXPECT_EQ(history_counter(searchThread, cutter), 24u);
    record_quiet_failures(searchThread, failed.data(), 2, 24);
    EXPECT_EQ(history_counter(searchThread, tried), 0u);
    clear_killers_and_history(searchThread.heuristics);
}

// Follow-up history is kept per previous move (its piece and target): a
// reply that refuted Nf3 ranks high after Nf3 only, and the replies tried
// before it lose what the cutoff gave.
TEST_F(SearchBehaviourTest, FollowUpHistoryIsKeptPerPreviousMove) {
    set_up("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const std::uint32_t reply = make_move_word(62, 45), tried = make_move_word(57, 42);
    auto row_after = [](Square to) {
        return std::size_t(position.board[to] & SQ_KEY) * 64 + std::size_t(to);
    };
    const std::size_t replyColumn = row_after(62) - 62 + 45;
    const std::size_t triedColumn = row_after(57) - 57 + 42;
    auto total_counts = [] {
        std::uint64_t total = 0;
        for (const auto &row : searchThread.heuristics.followUpHistory)
            for (std::uint32_t counter : row)
                total += counter;
        return total;
    };

    make_move(position, make_move_word(6, 21));  // Nf3
    const std::size_t afterNf3 = row_after(21);
    record_cutoff(searchThread, tried, 32, 1);
    const std::array<std::uint32_t, 1> failed = {tried};
    record_quiet_failures(searchThread, failed.data(), 1, 24);
    record_cutoff(searchThread, reply, 24, 1);
    unmake_move(position);
    EXPECT_EQ(searchThread.heuristics.followUpHistory[afterNf3][replyColumn], 24u);
    EXPECT_EQ(searchThread.heuristics.followUpHistory[afterNf3][triedColumn], 8u);

    make_move(position, make_move_word(1, 18));  // Nc3: nothing learnt after it
    const std::size_t afterNc3 = row_after(18);
    unmake_move(position);
    EXPECT_EQ(searchThread.heuristics.followUpHistory[afterNc3][replyColumn], 0u);
    EXPECT_EQ(total_counts(), 32u);

    // At the root there is no previous move, so nothing is recorded.
    record_cutoff(searchThread, reply, 24, 0);
    EXPECT_EQ(total_counts(), 32u);
    clear_killers_and_history(searchThread.heuristics);
}

// Finished games and draw claims, played through the game flow's own steps
// (make the move, re-root) so the game history is filled as in play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/position.h"
#include "core/settings.h"
#include "positions.h"
#include "protocol/game_flow.h"
#include "protocol/game_result.h"
#include "test_setup.h"

namespace {

std::string result_text() {
    const char *r = gameResult();
    return r ? r : "";
}

class GameResult : public ::testing::Test {
protected:
    void SetUp() override {
        init_board_once();
        settings.claimDraws = 1;
        gameFlow.drawAcceptable = 0;
    }
    void TearDown() override { settings.claimDraws = 2; }

    // Plays the moves and returns the result text after each of them.
    std::vector<std::string> results_along(const std::vector<std::string> &moves) {
        std::vector<std::string> out;
        for (const std::string &m : moves) {
            play(m);
            out.push_back(result_text());
        }
        return out;
    }
};

TEST_F(GameResult, MatesAndStalemate) {
    struct Case {
        const char *fen;
        const char *text;
    };
    const Case cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", "0-1 {Black mates}"},
        {"rnbqkbnr/ppppp2p/5p2/6pQ/4P3/8/PPPP1PPP/RNB1KBNR b KQkq -", "1-0 {White mates}"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2 {Stalemate}"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", ""},
    };
    for (int level : {0, 1, 2}) {
        settings.claimDraws = level;
        for (const Case &c : cases) {
            start_game_or_fail(c.fen);
            EXPECT_EQ(result_text(), c.text) << c.fen << " at CLAIM_DRAWS " << level;
        }
    }
}

TEST_F(GameResult, InsufficientMaterial) {
    struct Case {
        const char *fen;
        bool drawn;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/8/8/4K3 w - -", true},     {"8/8/4k3/8/8/3N4/8/4K3 b - -", true},
        {"8/8/4k3/8/2b5/8/8/4K3 w - -", true},   {"8/8/4k3/8/2b5/3B4/8/4K3 w - -", false},
        {"8/8/4k3/8/8/3NN3/8/4K3 w - -", false}, {"8/8/4k3/8/8/3P4/8/4K3 w - -", false},
    };
    for (const Case &c : cases) {
        start_game_or_fail(c.fen);
        EXPECT_EQ(result_text(), c.drawn ? "1/2-1/2 {Draw by insufficient material}" : "") << c.fen;
    }
    settings.claimDraws = 0;
    start_game_or_fail(cases[1].fen);
    EXPECT_EQ(result_text(), "");
}

TEST_F(GameResult, FiftyMoveRuleNeedsMoreThanHundredPlies) {
    start_game_or_fail("8/8/4k3/8/8/3R4/8/4K3 w - -");
    current_record(position).fiftyCounter = 100;
    EXPECT_EQ(result_text(), "");
    current_record(position).fiftyCounter = 101;
    EXPECT_EQ(result_text(), "1/2-1/2 {Draw by 50 move rule}");
    settings.claimDraws = 0;
    EXPECT_EQ(result_text(), "");
}

TEST_F(GameResult, ThirdOccurrenceOfTheStartPositionIsADraw) {
    // The start position is the game's first history entry; its third
    // occurrence comes with the eighth ply, not a ply sooner.
    start_game_or_fail("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    const auto r = results_along({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"});
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(r[i], "") << "after ply " << i + 1;
    EXPECT_EQ(r[7], "1/2-1/2 {Draw by repetition}");
    settings.claimDraws = 0;
    EXPECT_EQ(result_text(), "");
}

TEST_F(GameResult, LostCastlingRightsMakeADifferentPosition) {
    // The kings walk out and back three times. The start placement returns
    // after plies 4 and 8, but without the castling rights of the start, so
    // ply 8 is no third occurrence; the first position without rights on
    // both sides (after ply 2) is the first to come back a third time.
    start_game_or_fail("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    const std::vector<std::string> trip = {"e1e2", "e8e7", "e2e1", "e7e8"};
    std::vector<std::string> moves;
    for (int i = 0; i < 3; ++i)
        moves.insert(moves.end(), trip.begin(), trip.end());
    const auto r = results_along(moves);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r[i], "") << "after ply " << i + 1;
    EXPECT_EQ(r[9], "1/2-1/2 {Draw by repetition}");
}

TEST_F(GameResult, AnEnPassantChanceMakesADifferentPosition) {
    // After e2e4 black could take en passant. The kings then leave and come
    // back by different roads, so only that placement recurs: its third
    // occurrence without the en-passant chance comes with ply 13, not 9.
    start_game_or_fail("4k3/8/8/8/3p4/8/4P3/4K3 w - -");
    const auto r = results_along({"e2e4", "e8d7", "e1d2", "d7e8", "d2e1", "e8f7", "e1f2", "f7e8",
                                  "f2e1", "e8d8", "e1d1", "d8e8", "d1e1"});
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r[i], "") << "after ply " << i + 1;
    EXPECT_EQ(r[12], "1/2-1/2 {Draw by repetition}");
}

TEST_F(GameResult, CaptureStartsTheCountAfresh) {
    // The position right after the capture is the first that can repeat.
    start_game_or_fail("r3k3/8/8/8/8/8/3n4/R3K3 w - -");
    const auto r =
        results_along({"e1d2", "e8d7", "d2e1", "d7e8", "e1d2", "e8d7", "d2e1", "d7e8", "e1d2"});
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r[i], "") << "after ply " << i + 1;
    EXPECT_EQ(r[8], "1/2-1/2 {Draw by repetition}");
}

TEST_F(GameResult, DatabaseDrawsAreNotClaimedWithoutTables) {
    settings.claimDraws = 2;
    gameFlow.drawAcceptable = 1;
    start_game_or_fail("8/8/4k3/8/8/3R4/3r4/4K3 w - -");
    current_record(position).fiftyCounter = 40;
    EXPECT_EQ(result_text(), "");
}

TEST_F(GameResult, KnownDatabaseDrawIsClaimedOnlyAtLevelTwoAndWhenAcceptable) {
    // A database draw already cached in the record (the probe keeps an exact
    // result as it is).
    struct Case {
        const char *fen;
        int level, acceptable, fifty;
        bool claimed;
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3R4/3r4/4K3 w - -", 2, 1, 2, true},
        {"8/8/4k3/8/8/3R4/3r4/4K3 w - -", 2, 1, 1, false},   // right after a capture
        {"8/8/4k3/8/8/3R4/3r4/4K3 w - -", 2, 0, 40, false},  // the game flow would not accept
        {"8/8/4k3/8/8/3R4/3r4/4K3 w - -", 1, 1, 40, false},  // rule draws only
        {"8/8/4k3/4p3/8/3R4/3r4/4K3 w - -", 2, 1, 21, true},
        {"8/8/4k3/4p3/8/3R4/3r4/4K3 w - -", 2, 1, 20, false},  // pawns: more than 20 plies
    };
    for (const Case &c : cases) {
        start_game_or_fail(c.fen);
        settings.claimDraws = c.level;
        gameFlow.drawAcceptable = c.acceptable;
        current_record(position).probeResult = 2;
        current_record(position).fiftyCounter = c.fifty;
        EXPECT_EQ(result_text(), c.claimed ? "1/2-1/2 {VM claims known draw}" : "")
            << c.fen << " level " << c.level << " acceptable " << c.acceptable << " fifty "
            << c.fifty;
    }
}

}  // namespace

// EPD/FEN setup: every rejection message with its result code, the
// plausibility checks, the rights and squares that are dropped because they
// could never be played, and the operations "bm" and "am".
#include <gtest/gtest.h>

#include <cstring>

#include "board/legal.h"
#include "board/make_move.h"
#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "board_helpers.h"

namespace {

// A std::string, so that tests can append operations or counters with +.
const std::string START = START_POSITION_EPD;
// The board field alone, for texts whose fault lies in a later field.
const std::string BOARD = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// Builds the form in which a rejection quotes the complete input after its message. The king and
// piece-count messages do not quote it and are written out in full below.
std::string error_line(const std::string &message, const std::string &text) {
    return "tellusererror " + message + ": " + text + "\n";
}

struct BadText {
    std::string text;
    std::string expectedOutput;  // exact, "%s" already filled in
};

TEST(Setup, RejectedTextsGiveTheirMessage) {
    std::vector<BadText> cases;
    // Covers the common shape of one message that quotes the text; cases with two messages or no
    // quotation are pushed directly.
    auto add = [&](const std::string &text, const std::string &message) {
        cases.push_back({text, error_line(message, text)});
    };
    add("", "Invalid EPD(to few squares)");
    // The last rank has seven squares, so the text ends after 63.
    add("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN", "Invalid EPD(to few squares)");
    add("rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Invalid EPD(unknown char 9)");
    add("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBXR w KQkq -", "Invalid EPD(unknown char X)");
    // The second rank has seven pawns, so its slash arrives after 15 squares instead of 16.
    add("rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Invalid EPD(misplaced '/')");
    // Here a blank ends the board after 4 * 8 = 32 squares, which gives a different message from a
    // text that simply stops.
    add("rnbqkbnr/pppppppp/8/8 w KQkq -", "Invalid EPD(there are 32 squares)");
    add(BOARD + "/ w KQkq -", "Invalid EPD(no blank after board)");
    add(BOARD + " x KQkq -", "Invalid EPD(side to move)");
    add(BOARD + " white KQkq -", "Invalid EPD(no blank after side to move)");
    add(BOARD + " w", "Invalid EPD(no blank after side to move)");
    add(BOARD + " w KQxq -", "Invalid EPD(unknown castle flag: 'x')");
    // The square must be on file a to h and on rank 3 or 6, and a blank or the end of the text
    // must follow. The message names just the first character of the field, so e9, e1 and e6x all
    // report "e".
    add(BOARD + " w KQkq e9 ", "Invalid EPD(en_passant: e)");
    add(BOARD + " w KQkq i6 ", "Invalid EPD(en_passant: i)");
    add(BOARD + " w KQkq e1 ", "Invalid EPD(en_passant: e)");
    add(BOARD + " w KQkq e6x", "Invalid EPD(en_passant: e)");
    add("P3k3/8/8/8/8/8/8/4K3 w - -", "Invalid EPD(pawn on the first or last rank)");
    add("4k3/8/8/8/8/8/8/4K2p b - -", "Invalid EPD(pawn on the first or last rank)");
    // White is to move while the rook on e1 already attacks the king on e8, so the king could be
    // captured. The next case is the same for Black, with a knight on d3 attacking e1.
    add("4k3/8/8/8/8/8/8/4R2K w - -", "Invalid EPD(the side not to move is in check)");
    add("4k3/8/8/8/8/3n4/8/4K3 b - -", "Invalid EPD(the side not to move is in check)");
    // Two messages: the overlong rank, then the slash that no longer fits.
    cases.push_back({"rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                     error_line("Invalid EPD(more than 8 squares on a line)",
                                "rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -") +
                         error_line("Invalid EPD(misplaced '/')",
                                    "rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")});
    // On the last rank nothing else notices, but the text is still refused.
    add("8/8/8/8/8/8/6k1/K8 w - -", "Invalid EPD(more than 8 squares on a line)");
    cases.push_back(
        {"8/8/8/8/8/8/8/8 w - -", "tellusererror There must be a king of each color.\n"});
    cases.push_back(
        {"4k3/8/8/8/8/8/8/K3K3 w - -", "tellusererror There must be a king of each color.\n"});
    // Sixteen queens and the king make 17 pieces, one more than the limit.
    cases.push_back({"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k w - -",
                     "tellusererror There are more than 16 white pieces.\n"});
    cases.push_back({"K6k/8/8/8/8/8/nnnnnnnn/nnnnnnnn w - -",
                     "tellusererror There are more than 16 black pieces.\n"});

    for (const BadText &c : cases) {
        // Starting each case from the start position keeps it independent of the one before.
        setup_or_fail(START);
        const SetupOutcome outcome = setup_captured(c.text);
        // The result is 1 for a refused text and 0 for an accepted one.
        EXPECT_EQ(outcome.result, 1) << c.text;
        EXPECT_EQ(outcome.output, c.expectedOutput) << c.text;
    }
}

TEST(Setup, StartPositionSetsUpQuietly) {
    const SetupOutcome outcome = setup_captured(START);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(position.pieceCount[0], 16);
    EXPECT_EQ(position.pieceCount[1], 16);
    EXPECT_EQ(current_record(position).checkers, 0u);
    EXPECT_EQ(current_record(position).castleRights, 0xF000u);
    EXPECT_EQ(current_record(position).probeResult, 7);
    EXPECT_EQ(position.pieceSquare[0], 4u);  // white king first
    EXPECT_EQ(position.pieceSquare[1], 8u);  // then the pawns from a2
    EXPECT_EQ(position.pieceSquare[9], 0u);  // then the other pieces from a1
    EXPECT_EQ(position.pieceSquare[16], 60u);
    EXPECT_EQ(position.pieceSquare[17], 48u);
    EXPECT_EQ(position.pieceUnits[0], 30);
    EXPECT_EQ(position.pieceUnits[12], 9);  // queen d1
    EXPECT_EQ(position.cheaperAttackers[12],
              0xFFFE0000u & ~(1u << 28));  // every black piece but king and queen
}

TEST(Setup, PlausibilityMessagesThatKeepThePosition) {
    // One pawn on a3 and eight on the second rank make nine. Unlike the piece-count limit above,
    // this is reported but the result stays 0.
    const SetupOutcome nine = setup_captured("4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -");
    EXPECT_EQ(nine.result, 0);
    EXPECT_EQ(nine.output, "tellusererror There may be at most 8 pawns per color.\n");
}

// A four-field FEN (or an EPD line without operations) may end right after
// its en-passant square.
TEST(Setup, TextMayEndAfterTheEnPassantSquare) {
    struct Case {
        const char *text;
        uint32_t epSquare;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 20},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", 19},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", 43},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 ", 43},
    };
    for (const Case &c : cases) {
        const SetupOutcome outcome = setup_captured(c.text);
        EXPECT_EQ(outcome.result, 0) << c.text;
        EXPECT_EQ(outcome.output, "") << c.text;
        EXPECT_EQ(current_record(position).epSquare, c.epSquare) << c.text;
    }
}

TEST(Setup, FullMoveNumberOfAFen) {
    struct Case {
        const char *text;
        int number;
    };
    // The number counts just when both counters are present and it is a positive number; otherwise
    // the answer is 1. Extra blanks do no harm, and large values are cut to 100000. Nothing is set
    // up here, so even an empty text is valid input.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 37", 37},
        {"4k3/8/8/8/8/8/8/4K3 b - - 12 1", 1},
        {"4k3/8/8/8/8/8/8/4K3  w  -  -  3  80  ", 80},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 1},               // no counters
        {"4k3/8/8/8/8/8/8/4K3 w - - 0", 1},             // half a pair
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", 1},           // there is no move 0
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 x9", 1},          // not a number
        {"4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id 7", 1},  // EPD operations
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 99999999", 100000},
        {"", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fen_move_number(c.text), c.number) << c.text;
}

TEST(Setup, FenCountersAreIgnored) {
    const SetupOutcome outcome = setup_captured(START + " 37 80");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(current_record(position).fiftyCounter, 0);
}

TEST(Setup, CarriageReturnsAreBlanks) {
    EXPECT_EQ(setup_captured(BOARD + "\r\nw\tKQkq -\r\n").result, 0);
    EXPECT_EQ(current_record(position).castleRights, 0xF000u);
}

TEST(Setup, RightsAndSquaresThatCannotBePlayedAreDropped) {
    struct Case {
        const char *fen;
        uint32_t castleRights;
        uint32_t epSquare;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", 0, 0},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq -", CASTLE_WHITE_SHORT | CASTLE_BLACK_LONG, 0},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -", CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG, 0},
        {"rn2k2r/8/8/8/8/8/8/R3K1NR w KQkq -", 0xF000, 0},  // rights do not look at the path
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, 43},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", 0, 0},    // wrong rank for White to move
        {"4k3/3p4/8/4P3/8/8/8/4K3 w - d6 0 1", 0, 0},   // no pawn in front
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", 0, 0},  // the square is occupied
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 0, 19},
        {"4k3/8/8/8/3Pp3/8/3B4/4K3 b - d3 0 1", 0, 0},  // the square behind is occupied
    };
    for (const Case &c : cases) {
        const SetupOutcome outcome = setup_captured(c.fen);
        EXPECT_EQ(outcome.result, 0) << c.fen;
        EXPECT_EQ(current_record(position).castleRights, c.castleRights) << c.fen;
        EXPECT_EQ(current_record(position).epSquare, c.epSquare) << c.fen;
    }
}

TEST(Setup, RejectedTextLeavesThePreviousPositionIntact) {
    const std::string kiwipete =
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - bm Qxf6;";
    setup_or_fail(kiwipete);
    const auto board = position.board;
    const auto pieceSquare = position.pieceSquare;
    const auto record = current_record(position);
    const auto best = epdText.bestMoves;
    for (const char *bad :
         {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k w - -", "4k3/8/8/8/8/8/8/4R2K w - -",
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 bm e4;", "8/8/8"}) {
        EXPECT_EQ(setup_captured(bad).result, 1) << bad;
        EXPECT_EQ(position.board, board) << bad;
        EXPECT_EQ(position.pieceSquare, pieceSquare) << bad;
        EXPECT_EQ(current_record(position).hashKey, record.hashKey) << bad;
        EXPECT_EQ(current_record(position).attacks, record.attacks) << bad;
        EXPECT_EQ(epdText.bestMoves, best) << bad;
        EXPECT_STREQ(epdText.epdBuffer, kiwipete.c_str()) << bad;
        EXPECT_EQ(perft(position, 2), 2039u) << bad;
    }
}

TEST(Setup, BestAndAvoidMoveOperations) {
    const SetupOutcome outcome = setup_captured(
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5; id \"ruy\";");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(coordinates(epdText.bestMoves[0]), "f1b5");
    EXPECT_EQ(epdText.bestMoves[1], 0u);
    EXPECT_EQ(epdText.avoidMoves[0], 0u);

    setup_captured(START + " am e4 d4+ Nf3!; bm c4 ; c0 \"x\";");
    EXPECT_EQ(coordinates(epdText.avoidMoves[0]), "e2e4");
    EXPECT_EQ(coordinates(epdText.avoidMoves[1]), "d2d4");
    EXPECT_EQ(coordinates(epdText.avoidMoves[2]), "g1f3");
    EXPECT_EQ(epdText.avoidMoves[3], 0u);
    EXPECT_EQ(coordinates(epdText.bestMoves[0]), "c2c4");
    EXPECT_EQ(epdText.bestMoves[1], 0u);

    // A setup empties both lists.
    setup_captured(START);
    EXPECT_EQ(epdText.bestMoves[0], 0u);
    EXPECT_EQ(epdText.avoidMoves[0], 0u);
}

TEST(Setup, OverlongMoveListIsCutAtItsCapacity) {
    std::string text = START + " bm";
    for (int n = 0; n < 80; ++n)
        text += " Nf3";
    text += ";";
    const SetupOutcome outcome = setup_captured(text);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_NE(outcome.output.find("Too many moves"), std::string::npos);
    for (int n = 0; n < EPD_MOVE_LIST_SIZE - 1; ++n)
        EXPECT_EQ(coordinates(epdText.bestMoves[n]), "g1f3") << n;
    EXPECT_EQ(epdText.bestMoves[EPD_MOVE_LIST_SIZE - 1], 0u);
}

// A move that is no legal move ends its list, and is kept with its
// operation for the caller to name once; setup itself says nothing, and
// the end of a list (';' or the end of the text) is no such move.
TEST(Setup, UnparsableMoveEndsItsList) {
    struct Case {
        const char *operations;
        const char *unreadable;
        int moves;
    };
    const Case cases[] = {
        {" bm Nf3 Qxh7 e4;", "bm Qxh7", 1},
        {" am e4 Zz9; bm Qq", "am Zz9", 1},
        {" bm Nf3 e4", "", 2},
        {" bm Nf3; id \"x\"; am e4;", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operations);
        const SetupOutcome outcome = setup_captured(START + c.operations);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.output, "");
        EXPECT_STREQ(epdText.unreadableEpdMove.data(), c.unreadable);
        const auto &list = c.operations[1] == 'a' ? epdText.avoidMoves : epdText.bestMoves;
        int count = 0;
        while (list[count] != 0)
            ++count;
        EXPECT_EQ(count, c.moves);
    }
    EXPECT_EQ(coordinates(epdText.bestMoves[0]), "g1f3");
}

TEST(NewRoot, FoldsTheGameIntoTheHistory) {
    setup_or_fail(START);
    gameHistory.gameLength = 0;
    gameHistory.lastIrreversible = 0;
    const HashKey startKey = current_record(position).hashKey;
    make_move(position, find_move("g1f3"));
    new_root();
    make_move(position, find_move("e7e5"));
    new_root();
    EXPECT_EQ(position.ply, 0);
    EXPECT_EQ(position.searchPly, 0);
    EXPECT_EQ(gameHistory.gameLength, 2);
    EXPECT_EQ(gameHistory.gameHashes[0], startKey);
    EXPECT_EQ(coordinates(gameHistory.gameMoves[0]), "g1f3");
    EXPECT_EQ(coordinates(gameHistory.gameMoves[1]), "e7e5");
    EXPECT_EQ(gameHistory.lastIrreversible, 1);
    EXPECT_EQ(gameRoot.rootSide, 0);
    EXPECT_EQ(gameRoot.rootProbe, 7);
    EXPECT_EQ(gameRoot.keptRootMoveCount, 22);
    int n = 0;
    while (gameRoot.legalMoves[n])
        ++n;
    EXPECT_EQ(n, 22);
    EXPECT_EQ(current_record(position).fiftyCounter, 0);
    EXPECT_EQ(perft(position, 3), 15616u);
}

}  // namespace

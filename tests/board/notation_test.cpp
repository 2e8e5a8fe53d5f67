// Move texts: coordinate output with its marker names, SAN output with
// disambiguation, and SAN input that returns only legal moves. The round
// trip print_san -> parse_san over every legal move of many positions is the
// broad oracle; the tables pin down the exact messages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "board_helpers.h"

namespace {

// Finds the move by its coordinate text in the current position, so a setup must come first. The
// checks are EXPECT, since the fatal ASSERT forms need a function that returns void; a move that
// is not found is reported and then still handed to print_san.
std::string san(const std::string &coordinateText) {
    const Move m = find_move(coordinateText);
    EXPECT_NE(m, 0u) << coordinateText;
    char buffer[MOVE_TEXT_SIZE];
    const int n = print_san(buffer, m);
    // The returned count is the text length without the terminating zero.
    EXPECT_EQ(n, int(std::strlen(buffer)));
    return buffer;
}

// The result of one parse_san call: the move word, the text it wrote to stdout, and how many
// characters it moved the caller's pointer.
struct Parsed {
    Move move;
    std::string output;
    size_t consumed;
};

Parsed parse(const std::string &text) {
    // parse_san advances this pointer through its address, so it must be a copy: the distance from
    // text.c_str() afterwards is the consumed length.
    const char *t = text.c_str();
    // The capture has to start before the call and end right after it, as gtest allows a single
    // stdout capture at a time. The braced list below is evaluated left to right.
    testing::internal::CaptureStdout();
    const Move m = parse_san(&t);
    return {m, testing::internal::GetCapturedStdout(), size_t(t - text.c_str())};
}

TEST(MoveString, CoordinatesAndMarkers) {
    // No position is set up in this test, so the one-time initialisation is requested directly.
    init_board_once();
    char buffer[MOVE_TEXT_SIZE];
    struct Case {
        Move move;
        const char *text;
    };
    // Squares count from a1 = 0 along the ranks: 12 is e2, 28 is e4, 52 is e7 and 59 is d8. The
    // promotion type sits from bit 12 upwards. The marker words 0x2000 to 0x9000 have their low
    // twelve bits clear, and 0x8000 must give an empty text with length 0.
    const Case cases[] = {
        {make_move_word(12, 28, MOVE_DOUBLE_STEP), "e2e4"},
        {make_move_word(52, 60) | (QUEEN << 12), "e7e8=Q"},
        {make_move_word(52, 59, MOVE_CAPTURE) | (KNIGHT << 12), "e7d8=N"},
        {CASTLE_E8C8, "e8c8"},
        {NULL_MOVE, "null"},
        {NONE_MOVE, "none"},
        {0x2000, "rep3"},
        {0x3000, "stalemate"},
        {0x4000, "no material"},
        {0x5000, "50moves"},
        {0x6000, "#"},
        {0x7000, "[ht]"},
        {0x8000, ""},
        {0x9000, "rep2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sprint_move_string(buffer, c.move), int(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    // The word 0 is no marker. It is also what find_move gives for a move it does not find, so it
    // has to produce a visible message and a placeholder text.
    testing::internal::CaptureStdout();
    sprint_move_string(buffer, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tellusererror Invalid move.from in sprint_move_string()\n");
    EXPECT_STREQ(buffer, "????");
}

TEST(PrintSan, Disambiguation) {
    struct Case {
        const char *fen, *move, *san;
    };
    // The file letter is preferred: knights on b1 and f3 both reach d2, giving Nbd2. Rooks on a1
    // and a5 share the file, so the rank decides: R1a3. The queen on a1 shares its file with a3
    // and its rank with c1, so it needs both: Qa1b2. A pawn capture names its file even when no
    // other pawn could take.
    const Case cases[] = {
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"4k3/8/8/2p1p3/3P4/8/8/4K3 w - - 0 1", "d4e5", "dxe5"},
        {"4k3/8/8/8/3p4/2P1P3/8/4K3 w - - 0 1", "c3d4", "cxd4"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b kq - 0 1", "e8g8", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b kq - 0 1", "e8c8", "O-O-O"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "Nf3"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2", "Kd2"},
    };
    for (const Case &c : cases) {
        setup_or_fail(c.fen);
        EXPECT_EQ(san(c.move), c.san) << c.fen;
    }
    char buffer[MOVE_TEXT_SIZE];
    print_san(buffer, NULL_MOVE);
    EXPECT_STREQ(buffer, "null");
}

TEST(ParseSan, ReadsWhatPrintSanWrites) {
    std::mt19937 rng(7);
    int checked = 0;
    for (int game = 0; game < 16; ++game) {
        setup_or_fail(START_POSITION_EPD);
        for (int ply = 0; ply < 90; ++ply) {
            const auto moves = legal_moves();
            if (moves.empty())
                break;
            for (Move m : moves) {
                char buffer[MOVE_TEXT_SIZE];
                print_san(buffer, m);
                const Parsed p = parse(buffer);
                ASSERT_EQ(p.move, m)
                    << buffer << " from " << coordinates(m) << " output " << p.output;
                ASSERT_EQ(p.output, "");
                ASSERT_EQ(p.consumed, std::strlen(buffer));
                ++checked;
            }
            make_move(position, moves[rng() % moves.size()]);
        }
    }
    EXPECT_GT(checked, 20000);
}

TEST(ParseSan, AcceptedTexts) {
    struct Case {
        const char *fen, *text, *move;
    };
    // Leading blanks, surplus origin squares and trailing marks are accepted, and the marks are
    // not compared with the board: e4 gives no check, and after exd8=R# the king on e8 can take
    // the rook.
    const Case cases[] = {
        {START_POSITION_EPD, "Nf3", "g1f3"},
        {START_POSITION_EPD, "  e4+ rest", "e2e4"},
        {START_POSITION_EPD, "Ng1f3", "g1f3"},
        {START_POSITION_EPD, "e3!?", "e2e3"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
        {"4k3/8/8/8/8/8/4p3/K7 b - - 0 1", "e1=Q", "e2e1q"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=R#", "e7d8r"},
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "O-O-O+", "e1c1"},
        // A slider pinning one of two knights decides between them.
        {"4k3/8/8/4b3/8/2N3N1/8/K7 w - - 0 1", "Ne4", "g3e4"},
        {"4k3/8/8/8/3p4/2N3N1/8/K7 w - - 0 1", "Nge4", "g3e4"},
    };
    for (const Case &c : cases) {
        setup_or_fail(c.fen);
        const Move expected = find_move(c.move);
        // Without this stop, a mistyped table entry would give 0 and match a parse that failed
        // with 0.
        ASSERT_NE(expected, 0u) << c.move;
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.move, expected) << c.text;
        EXPECT_EQ(p.output, "") << c.text;
    }
    // Black's promotion is the generator's own word: type in bits 12-14 only.
    setup_or_fail("4k3/8/8/8/8/8/4p3/K7 b - - 0 1");
    // 12 is e2 and 4 is e1. Comparing the word itself catches a stray flag that the coordinate
    // text would not show.
    EXPECT_EQ(parse("e1=Q").move, make_move_word(12, 4) | (QUEEN << 12));
}

TEST(ParseSan, RejectedTextsAndTheirMessages) {
    struct Case {
        const char *fen, *text;
        const char *move;  // coordinates of the result, "" for 0
        std::string output;
    };
    // The table stores pointers from start.c_str(), so this string must outlive it and stay
    // unchanged.
    const std::string start = START_POSITION_EPD;
    // The helper appends a newline. Messages that already carry one therefore end in two, while
    // "pawn capture with no from_char" ends in one.
    auto error = [](const std::string &message) { return "tellusererror " + message + "\n"; };
    // One text may give several messages, expected here in the order they are written. A message
    // does not always mean a result of 0: Nxf3 on an empty square complains about the capture sign
    // and still returns g1f3. A lone semicolon gives 0 silently.
    const std::vector<Case> cases = {
        {start.c_str(), ";", "", ""},
        {start.c_str(), "", "", error("No to square in SAN\n")},
        {start.c_str(), "O-O", "", error("Invalid castling in SAN\n")},
        {start.c_str(), "O-", "", error("Invalid castling in SAN\n")},
        {start.c_str(), "Nf", "", error("No to square in SAN\n")},
        {start.c_str(), "Nd4", "", error("No valid from piece in SAN\n")},
        {start.c_str(), "Nxf3", "g1f3", error("Invalid capture status in SAN\n")},
        {start.c_str(), "xe4", "",
         error("Invalid_SAN: xe4 \n") + error("pawn capture with no from_char")},
        {start.c_str(), "exd5", "", error("No valid from piece in SAN\n")},
        {start.c_str(), "e5", "", error("SAN move not legal\n")},    // four squares
        {start.c_str(), "e4=Q", "", error("SAN move not legal\n")},  // promotion off the last rank
        {start.c_str(), "e8=K", "",
         error("Invalid promotion piece type: K\n") + error("Unknown character in SAN: K\n") +
             error("No valid from piece in SAN\n")},
        {start.c_str(), "Z4", "",
         error("Invalid_SAN: Z4 \n") + error("Unknown character in SAN: Z4\n") +
             error("No to square in SAN\n")},
        {"4k3/8/8/8/4P3/8/8/7K w - - 0 1", "e3", "", error("SAN move not legal\n")},  // backwards
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "O-O", "",
         error("Invalid castling in SAN\n")},  // no right
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "O-O", "",
         error("Invalid castling in SAN\n")},  // f1 attacked
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3", "", error("SAN move not legal\n")},  // pinned
        {"4k3/8/8/8/4r3/8/8/4K3 w - - 0 1", "Ke2", "",
         error("SAN move not legal\n")},  // into check
        // A pawn is no pinner: both knights can go, so the text is ambiguous.
        {"4k3/8/8/8/3p4/2N3N1/8/K7 w - - 0 1", "Ne4", "", error("Ambigous from piece in SAN\n")},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "Kg1", "", error("No valid from piece in SAN\n")},
    };
    for (const Case &c : cases) {
        setup_or_fail(c.fen);
        const Parsed p = parse(c.text);
        // An empty move text stands for the result 0, so find_move is skipped for it.
        EXPECT_EQ(p.move, *c.move ? find_move(c.move) : 0u) << c.fen << " : " << c.text;
        EXPECT_EQ(p.output, c.output) << c.fen << " : " << c.text;
    }
    setup_or_fail(start);
    EXPECT_EQ(parse("null").move, NULL_MOVE);
    EXPECT_EQ(parse("none").move, NONE_MOVE);
}

}  // namespace

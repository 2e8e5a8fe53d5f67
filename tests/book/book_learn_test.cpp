// Learning from results: exactly the engine's own book moves within the
// window get the result, and the game is left as it was.
#include <cstring>

#include "board/setup.h"
#include "book/book_learn.h"
#include "book_test_support.h"

namespace {

struct GameSnapshot {
    GameHistory history;
    HashKey key;
    int ply;
    char epd[EPD_BUFFER_SIZE];
    std::array<Move, 512> legal;

    static GameSnapshot take() {
        GameSnapshot s;
        s.history = gameHistory;
        s.key = current_record(position).hashKey;
        s.ply = position.ply;
        std::memcpy(s.epd, epdText.epdBuffer, sizeof s.epd);
        s.legal = gameRoot.legalMoves;
        return s;
    }
    void expect_same(const GameSnapshot &o) const {
        EXPECT_EQ(history.gameLength, o.history.gameLength);
        EXPECT_EQ(history.lastIrreversible, o.history.lastIrreversible);
        for (int i = 0; i < history.gameLength; ++i) {
            EXPECT_EQ(history.gameMoves[i], o.history.gameMoves[i]) << i;
            EXPECT_EQ(history.gameHashes[i], o.history.gameHashes[i]) << i;
        }
        EXPECT_EQ(key, o.key);
        EXPECT_EQ(ply, o.ply);
        EXPECT_STREQ(epd, o.epd);
        EXPECT_EQ(legal, o.legal);
    }
};

class BookLearn : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); }
    void TearDown() override { set_book({}); }

    // Plays a game from the text's position into the game record the way
    // the game flow does, and puts one book entry on every ply.
    void play_game(const char *start, std::initializer_list<const char *> line) {
        setup_position(start);
        gameHistory.gameLength = 0;
        gameHistory.lastIrreversible = NO_IRREVERSIBLE_MOVE;
        new_root();
        std::vector<BookEntry> book;
        for (const char *san : line) {
            const char *text = san;
            const Move move = parse_san(&text);
            ASSERT_NE(move, 0u) << san;
            make_move(position, move);
            book.push_back(entry(book_key(), 10));
            plyKeys.push_back(book_key());
            new_root();
        }
        set_book(sorted(book));
    }

    // Which plies (1-based) of the game had their entry changed, and how.
    std::string learned() {
        std::string out;
        for (std::size_t k = 0; k < plyKeys.size(); ++k) {
            const BookEntry *e = book_lookup(plyKeys[k]);
            if (e && (e->wins || e->draws || e->losses))
                out += std::to_string(k + 1) + ":" + std::to_string(e->wins) + "/" +
                       std::to_string(e->draws) + "/" + std::to_string(e->losses) + " ";
        }
        return out;
    }

    std::vector<BookKey> plyKeys;
};

const std::initializer_list<const char *> kOpening = {"e4", "c5",   "Nf3", "d6",
                                                      "d4", "cxd4", "Nxd4"};

TEST_F(BookLearn, TheEnginesOwnMovesGetTheResult) {
    struct Case {
        int side, result;
        const char *learned;
    };
    for (Case c :
         {Case{0, 1, "1:1/0/0 3:1/0/0 5:1/0/0 7:1/0/0 "}, Case{1, 1, "2:1/0/0 4:1/0/0 6:1/0/0 "},
          Case{0, 0, "1:0/1/0 3:0/1/0 5:0/1/0 7:0/1/0 "}, Case{1, -1, "2:0/0/1 4:0/0/1 6:0/0/1 "},
          Case{0, 5, ""}}) {
        plyKeys.clear();
        play_game(START_POSITION_EPD, kOpening);
        const GameSnapshot before = GameSnapshot::take();
        book_learn_result(c.side, c.result, {});
        EXPECT_EQ(learned(), c.learned) << "side " << c.side << " result " << c.result;
        GameSnapshot::take().expect_same(before);
    }
}

// The window ends ten plies after the engine's last search.
TEST_F(BookLearn, WindowEndsTenPliesAfterTheLastSearch) {
    std::initializer_list<const char *> longGame = {"e4",  "e5",  "Nf3", "Nc6", "Bb5", "a6",
                                                    "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5",
                                                    "Bb3", "d6",  "c3",  "O-O"};
    play_game(START_POSITION_EPD, longGame);
    std::vector<int32_t> nodes(16, 0);
    nodes[2] = 5000;  // the engine searched at ply index 2 (its second move as White)
    book_learn_result(0, 1, nodes);
    // last = 2, window = 12 plies: White's moves 1, 3, ..., 11.
    EXPECT_EQ(learned(), "1:1/0/0 3:1/0/0 5:1/0/0 7:1/0/0 9:1/0/0 11:1/0/0 ");
}

// Moves the user entered for the engine's colour (force mode) are not the
// engine's: only the plies it chose itself learn the result.
TEST_F(BookLearn, OnlyMovesTheEngineChoseAreLearned) {
    struct Case {
        int side;
        std::vector<uint8_t> chosen;  // per ply: the engine chose the move
        const char *learned;
    };
    const Case cases[] = {
        {0, {0, 0, 1, 0, 1, 0, 1}, "3:1/0/0 5:1/0/0 7:1/0/0 "},  // 1. e4 entered in force mode
        {0, {0, 0, 0, 0, 0, 0, 0}, ""},                          // the user played it all
        {1, {0, 1, 0, 1, 0, 0}, "2:1/0/0 4:1/0/0 "},             // shorter than the game
        {0, {1, 1, 1, 1, 1, 1, 1}, "1:1/0/0 3:1/0/0 5:1/0/0 7:1/0/0 "},  // own colour only
    };
    for (const Case &c : cases) {
        plyKeys.clear();
        play_game(START_POSITION_EPD, kOpening);
        const GameSnapshot before = GameSnapshot::take();
        book_learn_result(c.side, 1, {}, c.chosen);
        EXPECT_EQ(learned(), c.learned) << "side " << c.side;
        GameSnapshot::take().expect_same(before);
    }
}

// After a setboard with Black to move, Black made the game's first move.
TEST_F(BookLearn, CountsFromTheRealFirstMover) {
    const char *blackToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
    play_game(blackToMove, {"c5", "Nf3", "d6", "d4"});
    const GameSnapshot before = GameSnapshot::take();
    book_learn_result(1, 1, {});
    EXPECT_EQ(learned(), "1:1/0/0 3:1/0/0 ");
    GameSnapshot::take().expect_same(before);
}

TEST_F(BookLearn, CountersAtTheLimitAreHalved) {
    play_game(START_POSITION_EPD, {"e4"});
    BookEntry *e = book_lookup(plyKeys[0]);
    ASSERT_NE(e, nullptr);
    struct Case {
        uint16_t w, d, l;
        int result;
        uint16_t ew, ed, el;
    };
    for (Case c : {Case{32765, 100, 7, 1, 16383, 50, 3}, Case{32764, 100, 7, 1, 32765, 100, 7},
                   Case{40000, 10, 10, -1, 20000, 5, 5}, Case{65535, 2, 2, 1, 16383, 0, 0},
                   Case{0, 0, 32766, 0, 0, 0, 16383}}) {
        e->wins = c.w, e->draws = c.d, e->losses = c.l;
        book_learn_result(0, c.result, {});
        EXPECT_EQ(e->wins, c.ew);
        EXPECT_EQ(e->draws, c.ed);
        EXPECT_EQ(e->losses, c.el);
    }
}

// Games longer than the window: only the first 80 plies are looked at, and
// a game past the ply stack's reach is rebuilt intact.
TEST_F(BookLearn, LongGameIsRebuiltIntact) {
    std::vector<const char *> line;
    const char *cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 120; ++i)
        line.push_back(cycle[i % 4]);
    set_book({entry(key_of_line({"Nf3"}), 5)});
    gameHistory.gameLength = 0;
    gameHistory.lastIrreversible = NO_IRREVERSIBLE_MOVE;
    setup_position(START_POSITION_EPD);
    new_root();
    for (const char *san : line) {
        const char *text = san;
        make_move(position, parse_san(&text));
        new_root();
    }
    const GameSnapshot before = GameSnapshot::take();
    book_learn_result(0, -1, {});
    GameSnapshot::take().expect_same(before);
    // No search: the window is the first 9 plies, in which White's Nf3
    // from the start position was played at plies 1, 5 and 9.
    EXPECT_EQ(bookEntries[0].losses, 3);
}

}  // namespace

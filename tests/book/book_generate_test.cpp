// Book generation against a direct count: every move of the first 40
// plies of every game, counted per key, kept from 3 games on. Small
// buffers force many raw files and extra merge passes, which must give
// the same book byte for byte.
#include <fstream>
#include <map>
#include <random>

#include "base/files.h"
#include "board/legal.h"
#include "book/book_file.h"
#include "book/book_generate.h"
#include "book_test_support.h"

namespace {

namespace fs = std::filesystem;

// Random games with few choices early (so moves repeat), written as PGN,
// and the book a direct count of their first 40 plies gives.
std::vector<BookEntry> write_games(const char *name, int games, unsigned seed) {
    std::mt19937 rng(seed);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> counts;
    std::ofstream pgn(name, std::ios::binary);
    for (int g = 0; g < games; ++g) {
        setup_position(START_POSITION_EPD);
        pgn << "[Event \"test\"]\n[Site \"here\"]\n[Result \"1/2-1/2\"]\n\n";
        const int plies = 10 + int(rng() % 50);
        for (int ply = 0; ply < plies; ++ply) {
            Move legal[MAX_ROOT_MOVES];
            const int n = list_legal_moves(position, 0, legal);
            if (n == 0)
                break;
            const Move move = legal[rng() % std::min(n, 1 + ply / 3)];
            char san[MOVE_TEXT_SIZE];
            print_san(san, move);
            if (ply % 2 == 0)
                pgn << ply / 2 + 1 << ". ";
            pgn << san << (ply % 8 == 7 ? "\n" : " ");
            make_move(position, move);
            if (ply < kBookPlies) {
                const BookKey key = book_key();
                ++counts[{key.hi, key.lo}];
            }
        }
        pgn << "1/2-1/2\n\n";
    }
    setup_position(START_POSITION_EPD);
    std::vector<BookEntry> book;
    for (auto [key, games] : counts)
        if (games >= kMinBookGames)
            book.push_back(entry({key.second, key.first}, games));
    return book;
}

std::vector<BookEntry> read_book(const char *name) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(read_whole_file(name, bytes));
    EXPECT_EQ(bytes.size() % kBookEntrySize, 0u);
    return decode_book_bytes(bytes);
}

bool raw_files_left() {
    for (const auto &f : fs::directory_iterator("."))
        if (f.path().filename().string().rfind("VMZ_raw_", 0) == 0)
            return true;
    return false;
}

class BookGenerate : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); }
    TempDir dir;
};

TEST_F(BookGenerate, BookIsTheCountOfEveryMoveFromThreeGamesOn) {
    const std::vector<BookEntry> expected = write_games("games.pgn", 400, 5);
    ASSERT_GT(expected.size(), 50u);
    ASSERT_EQ(generate_book("games.pgn"), 0);
    EXPECT_EQ(read_book("VMZ_book.bin"), expected);
    EXPECT_FALSE(raw_files_left());

    struct Limits {
        int buffer, files;
    };
    for (Limits l : {Limits{1000, 64}, Limits{500, 2}, Limits{97, 3}}) {
        fs::remove("VMZ_book.bin");
        ASSERT_EQ(generate_book("games.pgn", {l.buffer, l.files}), 0);
        EXPECT_EQ(read_book("VMZ_book.bin"), expected) << l.buffer << " " << l.files;
        EXPECT_FALSE(raw_files_left());
        EXPECT_FALSE(fs::exists("VMZ_book.bin.tmp"));
    }
}

// A run that fails leaves the previous book and no intermediate files.
TEST_F(BookGenerate, FailedRunKeepsThePreviousBook) {
    write_games("games.pgn", 50, 6);
    std::ofstream("VMZ_book.bin", std::ios::binary) << "previous book bytes!";
    fs::create_directory("VMZ_raw_1.raw");  // the second raw file cannot be written
    EXPECT_EQ(generate_book("games.pgn", {100, 64}), 1);
    fs::remove("VMZ_raw_1.raw");
    EXPECT_FALSE(raw_files_left());
    std::ifstream in("VMZ_book.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous book bytes!");

    EXPECT_EQ(generate_book("no such file.pgn"), kBookNotWritten);
    EXPECT_FALSE(raw_files_left());
}

// A run that finds nothing to put in a book is an error, never an empty
// book in place of the previous one.
TEST_F(BookGenerate, NothingReadKeepsThePreviousBook) {
    struct Case {
        const char *name;
        std::string pgn;  // written to games.pgn unless empty
    };
    const Case cases[] = {
        {"missing file", ""},
        {"no game", "This is a README, not a game collection.\n\nNothing to see.\n"},
        {"two games, no move three times",
         "[Event \"a\"]\n[White \"a\"]\n[Black \"b\"]\n\n1. e4 e5 1-0\n\n"
         "[Event \"b\"]\n[White \"a\"]\n[Black \"b\"]\n\n1. e4 e5 0-1\n"},
    };
    for (const Case &c : cases) {
        fs::remove("games.pgn");
        if (!c.pgn.empty())
            std::ofstream("games.pgn", std::ios::binary) << c.pgn;
        std::ofstream("VMZ_book.bin", std::ios::binary) << "previous book bytes!";
        testing::internal::CaptureStdout();
        EXPECT_EQ(generate_book("games.pgn"), kBookNotWritten) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("tellusererror "), std::string::npos) << c.name << out;
        std::ifstream in("VMZ_book.bin", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous book bytes!")
            << c.name;
        EXPECT_FALSE(raw_files_left()) << c.name;
        EXPECT_FALSE(fs::exists("VMZ_book.bin.tmp")) << c.name;
    }

    // A folder opens like a file on some systems and then fails to read.
    fs::create_directory("folder.pgn");
    testing::internal::CaptureStdout();
    EXPECT_EQ(generate_book("folder.pgn"), kBookNotWritten);
    testing::internal::GetCapturedStdout();
    std::ifstream in("VMZ_book.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous book bytes!");
}

TEST_F(BookGenerate, PlayerInformation) {
    struct Case {
        int elo, opponent, result;
        uint8_t info;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {2450, 0, 1, 5 << 5 | 1},
        {2450, 2400, 2, 5 << 5 | 6 << 2 | 2},
        {1500, 2700, 3, 1 << 5 | 1 << 2 | 3},
        {3500, 1000, 1, 7 << 5 | 7 << 2 | 1},
        {0, 2500, 3, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(player_info(c.elo, c.opponent, c.result), c.info) << c.elo << " " << c.opponent;
}

}  // namespace

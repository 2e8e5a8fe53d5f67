// The book array in play: lookup, move weights and the weighted choice.
#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "base/files.h"
#include "board/keys.h"
#include "book/compact_book.h"
#include "book_test_support.h"

namespace {

class BookLookup : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); }
    void TearDown() override { set_book({}); }
};

// Every key of the book is found and keys around them are not, for books
// on both sides of the sizes where the first probes change their rule.
TEST_F(BookLookup, FindsExactlyTheKeysOfBooksOfEverySize) {
    std::mt19937_64 rng(7);
    for (std::size_t size : {0, 1, 2, 3, 159, 160, 161, 319, 320, 321, 322, 641, 1000, 20000}) {
        std::set<std::pair<uint32_t, uint32_t>> keys;
        while (keys.size() < size) {
            uint64_t r = rng();
            keys.insert({uint32_t(r >> 32), uint32_t(r)});
        }
        std::vector<BookEntry> book;
        for (auto [hi, lo] : keys)
            book.push_back(entry({lo, hi}, 3));
        set_book(book);
        for (const BookEntry &e : book) {
            BookEntry *found = book_lookup(e.key);
            ASSERT_NE(found, nullptr) << "size " << size;
            EXPECT_EQ(found->key, e.key);
        }
        // Neighbours and extremes that are not in the book.
        std::vector<BookKey> probes = {{0, 0}, {~0u, ~0u}, {0, ~0u}, {~0u, 0}};
        for (const BookEntry &e : book) {
            probes.push_back({e.key.lo + 1, e.key.hi});
            probes.push_back({e.key.lo - 1, e.key.hi});
            probes.push_back({e.key.lo, e.key.hi + 1});
        }
        for (BookKey k : probes) {
            const bool present = keys.count({k.hi, k.lo}) != 0;
            BookEntry *found = book_lookup(k);
            EXPECT_EQ(found != nullptr, present) << "size " << size;
        }
    }
}

TEST_F(BookLookup, MoveWeights) {
    struct Case {
        uint32_t games;
        uint16_t wins, draws, losses;
        int64_t weight;
    };
    const Case cases[] = {
        {3, 0, 0, 0, 2},     {3, 0, 0, 1, 1},         {100, 0, 0, 0, 99},
        {100, 5, 0, 0, 104}, {100, 0, 5, 0, 94},      {100, 0, 0, 5, 49},
        {100, 3, 2, 1, 90},  {1, 0, 0, 0, 1},         {0, 0, 0, 0, 1},
        {10, 0, 0, 50, 1},   {50000, 0, 0, 0, 49999}, {4000000000u, 0, 0, 0, 3999999999ll},
    };
    for (const Case &c : cases)
        EXPECT_EQ(book_move_weight(entry({1, 1}, c.games, c.wins, c.draws, c.losses)), c.weight)
            << c.games << " +" << c.wins << " =" << c.draws << " -" << c.losses;
}

TEST_F(BookLookup, ChoiceFollowsTheRunningSumOfWeights) {
    const int64_t weights[] = {2, 1, 5};
    struct Case {
        uint32_t draw;
        std::size_t chosen;
    };
    for (Case c : {Case{0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 2}, {8, 0}, {10, 1}, {4294967295u, 2}})
        EXPECT_EQ(choose_book_move(weights, c.draw), c.chosen) << c.draw;
    const int64_t one[] = {1};
    EXPECT_EQ(choose_book_move(one, 12345), 0u);
}

// A book of two known moves from the start position: the text lists both
// with their statistics, and the choice is the one the next Random32 draw
// selects with the weights 9 (e4: 10 games) and 1 (d4: 3 games, one loss).
TEST_F(BookLookup, BookMoveListsAndChoosesTheKnownMoves) {
    const BookKey e4 = key_of_line({"e4"}), d4 = key_of_line({"d4"});
    const BookKey e4e5 = key_of_line({"e4", "e5"});
    set_book(sorted({entry(e4, 10), entry(d4, 3, 0, 0, 1), entry(e4e5, 7)}));

    for (int round = 0; round < 40; ++round) {
        reset_random32();
        for (int i = 0; i < round; ++i)
            Random32();
        const uint32_t draw = Random32();
        reset_random32();
        for (int i = 0; i < round; ++i)
            Random32();

        char text[256];
        const Move move = book_move(text, sizeof text);
        char san[MOVE_TEXT_SIZE];
        print_san(san, move);
        // The text follows the legal-move order; both orders are possible.
        const std::string listing = text;
        EXPECT_TRUE(listing == "e4 10 d4 3(+0-1=0) " || listing == "d4 3(+0-1=0) e4 10 ")
            << listing;
        const bool d4First = listing[0] == 'd';
        const std::size_t pick = choose_book_move(
            d4First ? std::vector<int64_t>{1, 9} : std::vector<int64_t>{9, 1}, draw);
        EXPECT_STREQ(san, (pick == 0) == d4First ? "d4" : "e4");
    }
}

TEST_F(BookLookup, NoBookMoveWithoutBookOrEntries) {
    char text[64] = "x";
    EXPECT_EQ(book_move(text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    set_book({entry(key_of_line({"e4"}), 5)});
    play_line({"d4"});
    EXPECT_EQ(book_move(text, sizeof text), 0u);
}

// The key mixes in the position before the move, so the same position
// reached by different move orders has different entries.
TEST_F(BookLookup, TranspositionsHaveDifferentKeys) {
    const BookKey a = key_of_line({"e4", "e6", "d4"});
    const BookKey b = key_of_line({"d4", "e6", "e4"});
    EXPECT_EQ(a.lo, b.lo);
    EXPECT_EQ(a.hi & 0xFFFFu, b.hi & 0xFFFFu);
    EXPECT_NE(a, b);
}

TEST_F(BookLookup, TextIsCutToTheCallersBuffer) {
    std::vector<BookEntry> book;
    for (const char *san : {"a3", "b3", "c3", "d3", "e3", "f3", "g3",  "h3",  "a4",  "b4",
                            "c4", "d4", "e4", "f4", "g4", "h4", "Na3", "Nc3", "Nf3", "Nh3"})
        book.push_back(entry(key_of_line({san}), 123456));
    set_book(sorted(book));
    char text[40];
    std::memset(text, '#', sizeof text);
    EXPECT_NE(book_move(text, 32), 0u);
    EXPECT_EQ(std::strlen(text), 31u);
    EXPECT_EQ(text[32], '#');
}

}  // namespace

namespace {

// The shipped book answers the start position with several moves, and
// ten choices in a row do not all agree.
TEST(ShippedBook, FirstMovesComeFromTheBookAndVary) {
    start_engine();
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(read_whole_file(VMZ_SOURCE_DIR "/book/VMZ_book.zbin", bytes));
    std::vector<BookEntry> entries;
    std::string error;
    ASSERT_TRUE(decode_compact_book(bytes, entries, error)) << error;
    set_book(std::move(entries));
    std::set<std::string> chosen;
    for (int game = 0; game < 10; ++game) {
        char text[1024];
        const Move move = book_move(text, sizeof text);
        ASSERT_NE(move, 0u);
        char san[MOVE_TEXT_SIZE];
        print_san(san, move);
        chosen.insert(san);
        EXPECT_NE(std::string(text).find(std::string(san) + " "), std::string::npos) << text;
    }
    EXPECT_GE(chosen.size(), 2u);
    set_book({});
}

}  // namespace

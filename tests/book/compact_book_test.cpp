// The compact book: what the writer produces expands to exactly the same
// entries, hand-made files decode as the format says, and damaged files
// are refused with a message.
#include <random>

#include "board/legal.h"
#include "book/compact_book.h"
#include "book_test_support.h"

namespace {

std::vector<unsigned char> bytes_of(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

void put_u32(std::vector<unsigned char> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.insert(out.begin() + i, uint8_t(v >> (8 * i)));
}

// Index of a SAN move in the current position's legal-move list.
int index_of_move(const char *san) {
    const char *text = san;
    const Move move = parse_san(&text);
    Move legal[MAX_ROOT_MOVES];
    list_legal_moves(position, 0, legal);
    for (int i = 0; legal[i]; ++i)
        if (legal[i] == move)
            return i;
    ADD_FAILURE() << san;
    return 0;
}

// A book built from random games with few choices early (so the tree has
// shared prefixes and transpositions) and counts of every width, plus
// entries the tree cannot hold: learned counters, huge counts, and keys
// no line reaches.
std::vector<BookEntry> random_book(unsigned seed, int games) {
    std::mt19937 rng(seed);
    std::vector<BookEntry> book;
    auto add = [&](BookKey key) {
        for (const BookEntry &e : book)
            if (e.key == key)
                return;
        const uint32_t roll = rng() % 100;
        uint32_t count = roll < 60 ? 3 + rng() % 250 : roll < 90 ? 256 + rng() % 100000 : rng() % 3;
        BookEntry e = entry(key, count);
        if (roll == 95)
            e.games = 0x1000000 + rng() % 1000;
        if (roll == 96)
            e.losses = 2;
        book.push_back(e);
    };
    for (int g = 0; g < games; ++g) {
        setup_position(START_POSITION_EPD);
        const int plies = 4 + int(rng() % 30);
        for (int ply = 0; ply < plies; ++ply) {
            Move legal[MAX_ROOT_MOVES];
            const int n = list_legal_moves(position, 0, legal);
            if (n == 0)
                break;
            make_move(position, legal[rng() % std::min(n, 2 + ply)]);
            add(book_key());
        }
    }
    for (int i = 0; i < 25; ++i)
        add(BookKey{uint32_t(rng()), uint32_t(rng())});
    setup_position(START_POSITION_EPD);
    return sorted(book);
}

class CompactBook : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); }
};

TEST_F(CompactBook, RandomBooksExpandToTheSameEntries) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<BookEntry> book = random_book(seed, 150);
        std::vector<unsigned char> compact;
        std::string error;
        ASSERT_TRUE(encode_compact_book(book, compact, error)) << error;
        // Most entries travel as a few bytes in the tree.
        EXPECT_LT(compact.size(), book.size() * kBookEntrySize / 3);
        std::vector<BookEntry> expanded;
        ASSERT_TRUE(decode_compact_book(compact, expanded, error)) << error;
        EXPECT_EQ(expanded, book);
        EXPECT_STREQ(epdText.epdBuffer, START_POSITION_EPD);
    }
}

TEST_F(CompactBook, EmptyBookAndTailOnlyBook) {
    std::string error;
    std::vector<unsigned char> compact;
    std::vector<BookEntry> expanded;
    ASSERT_TRUE(encode_compact_book({}, compact, error));
    EXPECT_EQ(compact, bytes_of({0, 0, 0, 0, 129}));
    ASSERT_TRUE(decode_compact_book(compact, expanded, error)) << error;
    EXPECT_TRUE(expanded.empty());

    const std::vector<BookEntry> stray = {entry({5, 1}, 3), entry({9, 2}, 4, 1, 1, 1)};
    ASSERT_TRUE(encode_compact_book(stray, compact, error));
    EXPECT_EQ(compact.size(), 5 + 2 * kBookEntrySize);
    ASSERT_TRUE(decode_compact_book(compact, expanded, error)) << error;
    EXPECT_EQ(expanded, stray);
}

TEST_F(CompactBook, WriterRefusesUnsortedBooks) {
    std::string error;
    std::vector<unsigned char> compact;
    EXPECT_FALSE(
        encode_compact_book(std::vector{entry({1, 2}, 3), entry({1, 1}, 3)}, compact, error));
    EXPECT_FALSE(
        encode_compact_book(std::vector{entry({1, 2}, 3), entry({1, 2}, 4)}, compact, error));
    EXPECT_NE(error.find("sorted"), std::string::npos);
}

// Hand-made trees: node byte 0 (no moves, no skip), 129 (one leaf), 130
// (a leaf covering the next node too, here the sibling), a run of leaves
// reaching up to the parent's next child, and three-byte counts.
TEST_F(CompactBook, HandMadeTreesDecodeAsTheFormatSays) {
    const int e4 = index_of_move("e4"), d4 = index_of_move("d4");
    play_line({"e4"});
    const int e5 = index_of_move("e5"), c5 = index_of_move("c5");
    setup_position(START_POSITION_EPD);
    play_line({"d4"});
    const int d5 = index_of_move("d5");
    setup_position(START_POSITION_EPD);

    const BookKey kE4 = key_of_line({"e4"}), kD4 = key_of_line({"d4"});
    const BookKey kE5 = key_of_line({"e4", "e5"}), kC5 = key_of_line({"e4", "c5"});
    const BookKey kD5 = key_of_line({"d4", "d5"});

    struct Case {
        const char *name;
        std::vector<unsigned char> file;
        std::vector<BookEntry> expected;
    };
    const Case cases[] = {
        {"byte 0 children",
         bytes_of({2, 0, 0, 0, 2, e4, 7, d4, 8, 0, 0}),
         {entry(kE4, 7), entry(kD4, 8)}},
        {"130 covers the sibling",
         bytes_of({2, 0, 0, 0, 2, e4, 7, d4, 8, 130}),
         {entry(kE4, 7), entry(kD4, 8)}},
        {"129 each",
         bytes_of({2, 0, 0, 0, 2, e4, 7, d4, 8, 129, 129}),
         {entry(kE4, 7), entry(kD4, 8)}},
        // e4's children e5 and c5 are leaves, and the run goes on to d4.
        {"run carried to the parent",
         bytes_of({4, 0, 0, 0, 2, e4, 7, d4, 8, 2, e5, 3, c5, 4, 131}),
         {entry(kE4, 7), entry(kD4, 8), entry(kE5, 3), entry(kC5, 4)}},
        // After e4's subtree, d4 is decoded with its own child d5.
        {"skip inside, then the next child",
         bytes_of({5, 0, 0, 0, 2, e4, 7, d4, 8, 2, e5, 3, c5, 4, 130, 1, d5, 9, 129}),
         {entry(kE4, 7), entry(kD4, 8), entry(kE5, 3), entry(kC5, 4), entry(kD5, 9)}},
        {"three-byte counts",
         bytes_of({1, 0, 0, 0, 65, e4, 0x56, 0x34, 0x12, 129}),
         {entry(kE4, 0x123456)}},
    };
    for (const Case &c : cases) {
        std::vector<BookEntry> expanded;
        std::string error;
        EXPECT_TRUE(decode_compact_book(c.file, expanded, error)) << c.name << ": " << error;
        EXPECT_EQ(expanded, sorted(c.expected)) << c.name;
    }
}

TEST_F(CompactBook, DamagedFilesAreRefused) {
    const int e4 = index_of_move("e4");
    std::vector<unsigned char> chain;  // 81 plies of knight moves: deeper than allowed
    {
        const char *cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
        for (int i = 0; i <= kMaxCompactDepth; ++i) {
            chain.push_back(1);
            chain.push_back(uint8_t(index_of_move(cycle[i % 4])));
            chain.push_back(3);
            play_line({cycle[i % 4]});
        }
        chain.push_back(129);
        put_u32(chain, 100);
        setup_position(START_POSITION_EPD);
    }
    struct Case {
        const char *name;
        std::vector<unsigned char> file;
        const char *message;
    };
    const Case cases[] = {
        {"empty", {}, "shorter than its header"},
        {"header only", bytes_of({1, 0, 0, 0}), "announces 1 entries in 4 bytes"},
        {"tree cut short", bytes_of({1, 0, 0, 0, 1, e4, 5, 1, 0}), "ends inside the move tree"},
        {"count missing", bytes_of({1, 0, 0, 0, 1, e4}), "ends inside the move tree"},
        {"index past the list", bytes_of({1, 0, 0, 0, 1, 20, 3, 129}), "move index 20"},
        {"more entries than N", bytes_of({0, 0, 0, 0, 1, e4, 3, 129}), "more than the 0 entries"},
        {"N beyond the file", bytes_of({255, 255, 255, 0, 129}), "announces"},
        {"tail too short", bytes_of({1, 0, 0, 0, 129, 1, 2, 3}), "bytes follow the tree"},
        {"bytes after the tail", bytes_of({1, 0, 0, 0, 1, e4, 3, 129, 0}), "bytes follow the tree"},
        {"leaves left over", bytes_of({1, 0, 0, 0, 1, e4, 3, 131}), "leaves"},
        {"a move twice", bytes_of({2, 0, 0, 0, 2, e4, 3, e4, 3, 130}), "twice"},
        {"too deep", chain, "deeper than 80"},
    };
    for (const Case &c : cases) {
        std::vector<BookEntry> expanded;
        std::string error;
        EXPECT_FALSE(decode_compact_book(c.file, expanded, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_STREQ(epdText.epdBuffer, START_POSITION_EPD) << c.name;
    }
}

// Every cut of a good file is refused (and never read past its end).
TEST_F(CompactBook, EveryTruncationIsRefused) {
    const std::vector<BookEntry> book = random_book(9, 40);
    std::vector<unsigned char> compact;
    std::string error;
    ASSERT_TRUE(encode_compact_book(book, compact, error));
    for (std::size_t cut = 0; cut < compact.size(); ++cut) {
        std::vector<unsigned char> part(compact.begin(), compact.begin() + cut);
        std::vector<BookEntry> expanded;
        EXPECT_FALSE(decode_compact_book(part, expanded, error)) << cut;
    }
}

}  // namespace

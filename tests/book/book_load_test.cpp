// Loading the book at start-up, with and without a compact book to expand.
#include <chrono>
#include <cstring>
#include <fstream>

#include "book/compact_book.h"
#include "book_test_support.h"
#include "core/files.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> book_bytes(const std::vector<BookEntry> &entries) {
    std::vector<unsigned char> bytes(entries.size() * kBookEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i)
        encode_entry(bytes.data() + i * kBookEntrySize, entries[i]);
    return bytes;
}

void write_file(const char *name, const std::vector<unsigned char> &bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<unsigned char> read_file(const char *name) {
    std::vector<unsigned char> bytes;
    read_whole_file(name, bytes);
    return bytes;
}

void age(const char *name, int seconds) {
    fs::last_write_time(name, fs::last_write_time(name) - std::chrono::seconds(seconds));
}

class BookLoad : public ::testing::Test {
protected:
    void SetUp() override {
        start_engine();
        std::strcpy(settings.bookName, "VMZ_book.bin");
        small = sorted({entry(key_of_line({"e4"}), 10), entry(key_of_line({"d4"}), 300),
                        entry(key_of_line({"e4", "e5"}), 4, 1, 2, 3), entry({77, 88}, 5)});
        std::string error;
        ASSERT_TRUE(encode_compact_book(small, compact, error));
        other = {entry(key_of_line({"c4"}), 3)};
    }
    void TearDown() override {
        set_book({});
        std::strcpy(settings.bookName, "VMZ_book.bin");
    }
    TempDir dir;
    std::vector<BookEntry> small, other;
    std::vector<unsigned char> compact;
};

TEST_F(BookLoad, PlainBookFiles) {
    write_file("VMZ_book.bin", {});
    ASSERT_TRUE(load_book());
    EXPECT_TRUE(bookEntries.empty());
    EXPECT_EQ(book_lookup(small[0].key), nullptr);
    char text[64];
    EXPECT_EQ(book_move(text, sizeof text), 0u);

    // Bytes that do not fill a whole entry are ignored.
    std::vector<unsigned char> bytes = book_bytes(small);
    bytes.insert(bytes.end(), 7, 0xAB);
    write_file("VMZ_book.bin", bytes);
    ASSERT_TRUE(load_book());
    EXPECT_EQ(bookEntries, small);

    fs::remove("VMZ_book.bin");
    EXPECT_FALSE(load_book());
}

TEST_F(BookLoad, FirstStartExpandsTheCompactBook) {
    write_file("VMZ_book.zbin", compact);
    ASSERT_TRUE(load_book());
    EXPECT_EQ(bookEntries, small);
    EXPECT_EQ(read_file("VMZ_book.bin"), book_bytes(small));
    EXPECT_FALSE(fs::exists("VMZ_book.bin.tmp"));
    EXPECT_FALSE(fs::exists("VMZ_book_old_and_not_used.bin"));

    // The second start finds the full book newer and reads it as it is.
    write_file("VMZ_book.bin", book_bytes(other));
    ASSERT_TRUE(load_book());
    EXPECT_EQ(bookEntries, other);
}

TEST_F(BookLoad, NewerCompactBookReplacesTheFullBook) {
    write_file("VMZ_book.bin", book_bytes(other));
    age("VMZ_book.bin", 100);
    write_file("VMZ_book.zbin", compact);
    ASSERT_TRUE(load_book());
    EXPECT_EQ(bookEntries, small);
    EXPECT_EQ(read_file("VMZ_book.bin"), book_bytes(small));
    EXPECT_EQ(read_file("VMZ_book_old_and_not_used.bin"), book_bytes(other));
}

// A damaged compact book never costs the book the user had.
TEST_F(BookLoad, DamagedCompactBookKeepsTheFullBook) {
    write_file("VMZ_book.bin", book_bytes(other));
    age("VMZ_book.bin", 100);
    std::vector<unsigned char> damaged(compact.begin(), compact.end() - 3);
    write_file("VMZ_book.zbin", damaged);
    ASSERT_TRUE(load_book());
    EXPECT_EQ(bookEntries, other);
    EXPECT_EQ(read_file("VMZ_book.bin"), book_bytes(other));
    EXPECT_FALSE(fs::exists("VMZ_book_old_and_not_used.bin"));

    // With no full book at all, the start fails with a message.
    fs::remove("VMZ_book.bin");
    EXPECT_FALSE(load_book());
    EXPECT_FALSE(fs::exists("VMZ_book.bin"));
}

TEST_F(BookLoad, OtherBookNameNeverExpands) {
    std::strcpy(settings.bookName, "mine.bin");
    write_file("mine.bin", book_bytes(other));
    age("mine.bin", 100);
    write_file("VMZ_book.zbin", compact);
    ASSERT_TRUE(load_book());
    EXPECT_EQ(bookEntries, other);
    EXPECT_FALSE(fs::exists("VMZ_book.bin"));
}

}  // namespace

// Loading the book at start-up, with and without a compact book to expand.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "base/files.h"
#include "book/compact_book.h"
#include "book_test_support.h"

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

    write_file("VMZ_book.bin", book_bytes(small));
    ASSERT_TRUE(load_book());
    EXPECT_EQ(bookEntries, small);
}

// A missing book is a note, and the engine plays on without one.
TEST_F(BookLoad, MissingBookIsANote) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_book());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "telluser Opening book VMZ_book.bin not found; playing without a book\n");
    EXPECT_TRUE(bookEntries.empty());
}

// Files that are not whole entries in ascending key order are reported
// and never used: the lookup would quietly find nothing, or a wrong move.
TEST_F(BookLoad, DamagedBookIsReportedAndNotUsed) {
    const std::vector<unsigned char> good = book_bytes(small);
    std::vector<unsigned char> truncated(good.begin(), good.end() - 7);
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    std::vector<unsigned char> unsorted = book_bytes({small[1], small[0], small[2], small[3]});
    std::vector<unsigned char> twice = book_bytes({small[0], small[0], small[1]});
    std::vector<unsigned char> random(4000);
    uint32_t x = 12345;
    for (unsigned char &b : random)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    struct Case {
        const char *name;
        const std::vector<unsigned char> &bytes;
        const char *why;
    };
    const Case cases[] = {
        {"truncated", truncated, "its size, 73 bytes, is not a multiple of 20"},
        {"one byte more", longer, "its size, 81 bytes, is not a multiple of 20"},
        {"unsorted", unsorted, "its keys are out of order at entry 1 of 4"},
        {"a key twice", twice, "its keys are out of order at entry 1 of 3"},
        {"random", random, "its keys are out of order"},
    };
    for (const Case &c : cases) {
        set_book(other);  // what a UCI "Book File" change would keep
        write_file("VMZ_book.bin", c.bytes);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(load_book()) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("tellusererror Opening book VMZ_book.bin is damaged: ", 0), 0u)
            << c.name << out;
        EXPECT_NE(out.find(c.why), std::string::npos) << c.name << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << out;
        EXPECT_EQ(bookEntries, other) << c.name;
        EXPECT_EQ(read_file("VMZ_book.bin"), c.bytes) << c.name;

        set_book({});
        testing::internal::CaptureStdout();
        EXPECT_FALSE(load_book()) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("; playing without a book"),
                  std::string::npos);
        EXPECT_TRUE(bookEntries.empty()) << c.name;
    }
}

// Under the default name a damaged full book is made again from the
// compact book, even an older one; the damaged file is kept aside.
TEST_F(BookLoad, DamagedFullBookIsExpandedAgain) {
    write_file("VMZ_book.zbin", compact);
    age("VMZ_book.zbin", 100);
    const std::vector<unsigned char> damaged(50, 0x5A);
    write_file("VMZ_book.bin", damaged);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_book());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("tellusererror"), std::string::npos) << out;
    EXPECT_EQ(bookEntries, small);
    EXPECT_EQ(read_file("VMZ_book.bin"), book_bytes(small));
    EXPECT_EQ(read_file("VMZ_book_old_and_not_used.bin"), damaged);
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
    // Every start finds the compact book newer again; beside a usable full
    // book it must not greet the user with the same error each time.
    for (int start = 0; start < 2; ++start) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(load_book());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(bookEntries, other);
        EXPECT_EQ(read_file("VMZ_book.bin"), book_bytes(other));
        EXPECT_FALSE(fs::exists("VMZ_book_old_and_not_used.bin"));
    }

    // With no full book at all, one message says both things.
    fs::remove("VMZ_book.bin");
    set_book({});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_book());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("tellusererror Opening book VMZ_book.bin not found; VMZ_book.zbin: ", 0),
              0u)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(bookEntries.empty());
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

// The configuration reader on its own: each VMZ.cfg text is read in a fresh
// working directory and the resulting settings are compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings.h"
#include "protocol/config.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own empty working directory, since the default ZTV directory is checked
// against the current path. A test hands its text to read(), then inspects the global settings
// and, where messages matter, the returned output.
class ConfigReader : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the assertion that can fail, because googletest runs TearDown even after a
        // fatal failure in SetUp.
        previous_ = fs::current_path();
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vmz-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Symbolic links are resolved so that the string comparisons with the default ZTV
        // directory hold even where /tmp is a link.
        directory_ = fs::canonical(pattern);
        fs::current_path(directory_);
    }
    void TearDown() override {
        // Leave the directory before deleting it; otherwise the next SetUp would ask for a current
        // path that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }
    // Reads `text` as VMZ.cfg and returns what the interface was sent.
    std::string read(const std::string &text) {
        // The temporary stream is flushed and closed at the end of this statement, before
        // read_config() runs. It truncates an earlier file, and binary mode keeps "\r\n" as
        // written.
        std::ofstream(directory_ / "VMZ.cfg", std::ios::binary) << text;
        // Without the reset, a key missing from this text would show the value of the previous
        // read.
        reset_settings();
        testing::internal::CaptureStdout();
        read_config();
        return testing::internal::GetCapturedStdout();
    }
    fs::path previous_, directory_;
};

TEST_F(ConfigReader, DefaultsWhenTheFileSaysNothing) {
    EXPECT_EQ(read("# only a comment\n\n"), "");
    EXPECT_EQ(settings.hashEntries, (1u << 19) + 3);
    EXPECT_EQ(settings.pawnHashEntries, 1u << 17);
    EXPECT_STREQ(settings.bookName, "VMZ_book.bin");
    EXPECT_EQ(std::string(settings.ztvDirectory), directory_.string() + "/ZTV/");
    EXPECT_EQ(settings.claimDraws, 2);
    EXPECT_EQ(settings.ztvVerbose, 0);
    EXPECT_EQ(settings.ztvRamUsage, 5);
    EXPECT_EQ(settings.ztvLoadAll, 0);
    EXPECT_EQ(settings.logLevel, 2);
}

// Does not go through read(), which would create the very file that has to be absent.
TEST_F(ConfigReader, MissingFileKeepsDefaults) {
    reset_settings();
    testing::internal::CaptureStdout();
    read_config();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tellusererror failed to open VMZ.cfg, using default\n");
    EXPECT_EQ(settings.hashEntries, (1u << 19) + 3);
    EXPECT_EQ(std::string(settings.ztvDirectory), directory_.string() + "/ZTV/");
}

TEST_F(ConfigReader, EachKey) {
    struct Case {
        const char *text;
        int Settings::*field;
        int expected;
    };
    // Numbers end at the first character that cannot belong to them, so "64MB" gives 64. Text
    // without a number keeps the default, a repeated key takes its last value, and exponents are
    // clamped: 27 becomes 26, a huge negative becomes 0.
    const Case cases[] = {
        {"CLAIM_DRAWS 0\n", &Settings::claimDraws, 0},
        {"CLAIM_DRAWS1\n", &Settings::claimDraws, 1},
        {"ZTV_VERBOSE 1\n", &Settings::ztvVerbose, 1},
        {"ZTV_RAMUSAGE 64MB are plenty\n", &Settings::ztvRamUsage, 64},
        {"ZTV_RAMUSAGE\t\t+32\r\n", &Settings::ztvRamUsage, 32},
        {"ZTV_LOAD_ALL 1", &Settings::ztvLoadAll, 1},
        {"USE_LOGFILE 0\r\n", &Settings::logLevel, 0},
        {"USE_LOGFILE 1\nUSE_LOGFILE 3\n", &Settings::logLevel, 3},
        {"#USE_LOGFILE 0\n", &Settings::logLevel, 2},
        {"USE_LOGFILE zero\n", &Settings::logLevel, 2},
        {"use_logfile 0\n", &Settings::logLevel, 2},
        {"HASH_SIZE_EXPONENT 20\n", &Settings::hashSizeExponent, 20},
        {"HASH_SIZE_EXPONENT 26\n", &Settings::hashSizeExponent, 26},
        {"HASH_SIZE_EXPONENT 27\n", &Settings::hashSizeExponent, 26},
        {"HASH_SIZE_EXPONENT -99999999999999999999\n", &Settings::hashSizeExponent, 0},
        {"PAWN_HASH_EXPONENT 8\n", &Settings::pawnHashExponent, 8},
        {"PAWN_HASH_EXPONENT 2147483647\n", &Settings::pawnHashExponent, kMaxPawnHashExponent},
    };
    for (const Case &c : cases) {
        read(c.text);
        EXPECT_EQ(settings.*c.field, c.expected) << c.text;
        // Checked for every case, so the sizes must follow the clamped exponent: 20 gives 1048579
        // entries, 0 gives 4.
        EXPECT_EQ(settings.hashEntries, (1u << settings.hashSizeExponent) + 3) << c.text;
        EXPECT_EQ(settings.pawnHashEntries, 1u << settings.pawnHashExponent) << c.text;
    }
}

// Unlike CLAIM_DRAWS1, a name glued to its key is not accepted.
TEST_F(ConfigReader, BookName) {
    const std::pair<const char *, const char *> cases[] = {
        {"BOOK_NAME my.bin\n", "my.bin"},
        {"BOOK_NAME my.bin but not this\n", "my.bin"},
        {"BOOK_NAME books\\old.bin\r\n", "books/old.bin"},
        {"BOOK_NAME \n", "VMZ_book.bin"},
        {"BOOK_NAMEx.bin\n", "VMZ_book.bin"},
    };
    for (auto [text, expected] : cases) {
        read(text);
        EXPECT_STREQ(settings.bookName, expected) << text;
    }
    EXPECT_EQ(read("BOOK_NAME \n"),
              "tellusererror BOOK_NAME without a file name, using VMZ_book.bin\n");
}

// Inner spaces survive and only the line ending is dropped. An empty value stays empty, whereas an
// empty BOOK_NAME falls back to its default.
TEST_F(ConfigReader, ZtvDirectoryIsTheRestOfTheLine) {
    read("ZTV_DIR /data/5men;/data/6men  extra\r\n");
    EXPECT_STREQ(settings.ztvDirectory, "/data/5men;/data/6men  extra");
    read("ZTV_DIR \n");
    EXPECT_STREQ(settings.ztvDirectory, "");
}

TEST_F(ConfigReader, OverLongLineIsCutNotSplit) {
    // 300 characters: the first 254 are read as the line, the rest dropped.
    std::string text =
        "USE_LOGFILE 1" + std::string(241, ' ') + "USE_LOGFILE 0" + std::string(33, 'x') + "\n";
    // 13 + 241 = 254 characters come first, so the second USE_LOGFILE starts exactly where the cut
    // falls; then 13 + 33 more and the newline.
    ASSERT_EQ(text.size(), 301u);
    std::string sent = read(text + "CLAIM_DRAWS 0\n");
    // A reader that took the remainder as a new line would end with 0 here.
    EXPECT_EQ(settings.logLevel, 1);
    EXPECT_EQ(settings.claimDraws, 0);
    EXPECT_EQ(
        sent,
        "tellusererror VMZ.cfg line 1 is longer than 254 characters, the rest of it is ignored\n");

    // Exactly 254 characters fit.
    std::string fits = "USE_LOGFILE 1" + std::string(241, ' ');
    EXPECT_EQ(read(fits + "\nCLAIM_DRAWS 1\n"), "");
    EXPECT_EQ(settings.claimDraws, 1);
}

TEST_F(ConfigReader, HugeSingleLineFile) {
    // About a million characters without a break; the key after them, itself without a final
    // newline, must still be found.
    std::string text(1 << 20, 'A');
    text += "\nZTV_LOAD_ALL 1";
    read(text);
    EXPECT_EQ(settings.ztvLoadAll, 1);
}

}  // namespace

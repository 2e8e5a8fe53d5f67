// The configuration reader on its own: each VMZ.cfg text is read in a fresh
// working directory and the resulting settings are compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
    const Case cases[] = {
        {"CLAIM_DRAWS 0\n", &Settings::claimDraws, 0},
        {"CLAIM_DRAWS1\n", &Settings::claimDraws, 1},
        {"ZTV_VERBOSE 1\n", &Settings::ztvVerbose, 1},
        {"ZTV_RAMUSAGE 64 MB are plenty\n", &Settings::ztvRamUsage, 64},
        {"ZTV_RAMUSAGE 64MB\n", &Settings::ztvRamUsage, 5},  // no number: the default stays
        {"ZTV_RAMUSAGE\t\t+32\r\n", &Settings::ztvRamUsage, 32},
        {"ZTV_LOAD_ALL 1", &Settings::ztvLoadAll, 1},
        {"USE_LOGFILE 0\r\n", &Settings::logLevel, 0},
        {"USE_LOGFILE 1\nUSE_LOGFILE 3\n", &Settings::logLevel, 3},
        {"#USE_LOGFILE 0\n", &Settings::logLevel, 2},
        {"USE_LOGFILE zero\n", &Settings::logLevel, 2},
        {"use_logfile 0\n", &Settings::logLevel, 2},
        {"HASH_SIZE_EXPONENT 20\n", &Settings::hashSizeExponent, 20},
        {"HASH_SIZE_EXPONENT 26\n", &Settings::hashSizeExponent, 26},
        // Out of range: the value in force stays, a table of a sane size.
        {"HASH_SIZE_EXPONENT 27\n", &Settings::hashSizeExponent, 19},
        {"HASH_SIZE_EXPONENT 20\nHASH_SIZE_EXPONENT 27\n", &Settings::hashSizeExponent, 20},
        {"HASH_SIZE_EXPONENT -99999999999999999999\n", &Settings::hashSizeExponent, 19},
        {"HASH_SIZE_EXPONENT 2O\n", &Settings::hashSizeExponent, 19},
        {"PAWN_HASH_EXPONENT 8\n", &Settings::pawnHashExponent, 8},
        {"PAWN_HASH_EXPONENT 2147483647\n", &Settings::pawnHashExponent, 17},
        {"CLAIM_DRAWS two\n", &Settings::claimDraws, 2},
        {"CLAIM_DRAWS 7\n", &Settings::claimDraws, 7},  // 2 or more: database draws too
        {"USE_LOGFILE -1\n", &Settings::logLevel, 2},
    };
    for (const Case &c : cases) {
        read(c.text);
        EXPECT_EQ(settings.*c.field, c.expected) << c.text;
        EXPECT_EQ(settings.hashEntries, (1u << settings.hashSizeExponent) + 3) << c.text;
        EXPECT_EQ(settings.pawnHashEntries, 1u << settings.pawnHashExponent) << c.text;
    }
}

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
              "tellusererror VMZ.cfg line 1, \"BOOK_NAME \": BOOK_NAME without a file name; using "
              "VMZ_book.bin\n");
}

// Inner spaces survive and only the line ending is dropped. An empty value stays empty, whereas an
// empty BOOK_NAME falls back to its default.
TEST_F(ConfigReader, ZtvDirectoryIsTheRestOfTheLine) {
    read("ZTV_DIR /data/5men;/data/6men  extra\r\n");
    EXPECT_STREQ(settings.ztvDirectory, "/data/5men;/data/6men  extra");
    read("ZTV_DIR \n");
    EXPECT_STREQ(settings.ztvDirectory, "");
}

// Every line the reader cannot use is reported, naming the line and what
// is used instead; nothing about it is silent.
TEST_F(ConfigReader, EveryRejectedLineIsReported) {
    const std::pair<std::string, std::string> cases[] = {
        {"HASH_SIZE_EXPONENT 2O", "2O is not a whole number; using 19 (12 MB)"},
        {"HASH_SIZE_EXPONENT 1.5", "1.5 is not a whole number; using 19 (12 MB)"},
        {"HASH_SIZE_EXPONENT", "HASH_SIZE_EXPONENT without a value; using 19 (12 MB)"},
        {"HASH_SIZE_EXPONENT 99",
         "HASH_SIZE_EXPONENT is greater than 26, that's to much ram! Using 19 (12 MB)"},
        {"HASH_SIZE_EXPONENT -5", "HASH_SIZE_EXPONENT must be from 0 to 26; using 19 (12 MB)"},
        {"PAWN_HASH_EXPONENT 40", "PAWN_HASH_EXPONENT must be from 0 to 24; using 17 (4 MB)"},
        {"CLAIM_DRAWS two", "two is not a whole number; using 2"},
        {"CLAIM_DRAWS -1", "CLAIM_DRAWS must be 0 or more; using 2"},
        {"ZTV_RAMUSAGE 0", "ZTV_RAMUSAGE must be from 1 to 65536; using 5"},
        {"USE_LOGFILE -1", "USE_LOGFILE must be 0 or more; using 2"},
        {"CLASSIC_MATE_SCORES 2", "CLASSIC_MATE_SCORES must be from 0 to 1; using 0"},
        {"ZTV_DIR /nonexistent",
         "the folder /nonexistent does not exist; no endgame tables from it"},
        {"HASH_SIZE 20", "unknown setting; the line is ignored"},
        {"HASH_SIZE_EXPONENTS 20", "unknown setting; the line is ignored"},
        {"  CLAIM_DRAWS 1", "a setting must start its line; the line is ignored"},
        {"BOOK_NAME", "the setting has no value; the line is ignored"},
    };
    for (const auto &[line, problem] : cases) {
        std::string shown = line.substr(0, 60) + (line.size() > 60 ? "..." : "");
        EXPECT_EQ(read("# settings\n" + line + "\n"),
                  "tellusererror VMZ.cfg line 2, \"" + shown + "\": " + problem + "\n")
            << line;
    }
    // Control characters of a damaged file never reach the interface.
    EXPECT_EQ(read("FOO\x1b[2J\x07\n"),
              "tellusererror VMZ.cfg line 1, \"FOO?[2J?\": unknown setting; the line is ignored\n");
}

// A file of junk: the first lines are told one by one, the rest counted.
TEST_F(ConfigReader, ManyBadLinesAreCounted) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "junk " + std::to_string(i) + "\n";
    const std::string sent = read(text);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 11) << sent;
    EXPECT_NE(sent.find("line 10, \"junk 9\""), std::string::npos) << sent;
    EXPECT_NE(sent.find("tellusererror VMZ.cfg: 15 more lines with problems like these (all of "
                        "them are in VMZ.log)\n"),
              std::string::npos)
        << sent;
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

// The output channel: what reaches standard output and VMZ.log at each log
// level, and that long text is cut at the line buffer. Every test runs in
// its own process (the log file is opened once per process), in a fresh
// working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/output.h"
#include "core/settings.h"

namespace {

namespace fs = std::filesystem;

class OutputChannel : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        char pattern[] = "/tmp/vmz-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        fs::current_path(directory_);
        reset_settings();
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }
    std::string sent() { return testing::internal::GetCapturedStdout(); }
    // The log as written so far; the channel leaves log-only lines
    // unflushed, so flush everything first.
    std::string logged() {
        std::fflush(nullptr);
        std::ifstream file(directory_ / "VMZ.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool log_exists() const { return fs::exists(directory_ / "VMZ.log"); }
    void emit_all() {
        send_line("line %d", 1);
        send_no_log("unlogged %s", "line");
        log_line("diagnostic %d", 2);
        log_text("plain text");
        tell_user("note %d", 3);
        tell_user_error("error %d", 4);
        send_debug("debug %d", 5);
    }
    fs::path previous_, directory_;
};

const char *const kSent =
    "line 1\nunlogged line\ntelluser note 3\ntellusererror error 4\nDEBUG debug 5\n";

TEST_F(OutputChannel, LogLevelTwoLogsEverythingButSendNoLog) {
    emit_all();
    EXPECT_EQ(sent(), kSent);
    EXPECT_EQ(logged(),
              "line 1\ndiagnostic 2\nplain text\ntelluser note 3\ntellusererror error 4\nDEBUG "
              "debug 5\n");
}

TEST_F(OutputChannel, LogLevelOneLogsSentLinesOnly) {
    settings.logLevel = 1;
    emit_all();
    EXPECT_EQ(sent(), kSent);
    EXPECT_EQ(logged(), "line 1\ntelluser note 3\ntellusererror error 4\nDEBUG debug 5\n");
}

TEST_F(OutputChannel, LogLevelZeroCreatesNoLog) {
    settings.logLevel = 0;
    emit_all();
    EXPECT_EQ(sent(), kSent);
    EXPECT_FALSE(log_exists());
}

TEST_F(OutputChannel, LogAddsNoSecondLineFeed) {
    log_line("two\nlines\n");
    send_line("ends in a line feed\n");
    EXPECT_EQ(sent(), "ends in a line feed\n\n");
    EXPECT_EQ(logged(), "two\nlines\nends in a line feed\n");
}

TEST_F(OutputChannel, LongTextIsCutAtTheLineBuffer) {
    const std::string longText(5000, 'x');
    send_line("%s", longText.c_str());
    tell_user_error("Illegal command(%s)", longText.c_str());
    send_debug("%s", longText.c_str());
    log_line("EPD: %s", longText.c_str());
    const std::string cut(1023, 'x');
    const std::string errorLine = ("tellusererror Illegal command(" + longText).substr(0, 1023);
    const std::string debugLine = ("DEBUG " + longText).substr(0, 1023);
    EXPECT_EQ(sent(), cut + "\n" + errorLine + "\n" + debugLine + "\n");
    EXPECT_EQ(logged(), cut + "\n" + errorLine + "\n" + debugLine + "\n" +
                            ("EPD: " + longText).substr(0, 1023) + "\n");
}

TEST_F(OutputChannel, UnwritableLogDirectoryIsNoError) {
    fs::create_directory(directory_ / "VMZ.log");  // a directory cannot be opened as the log
    send_line("still sent");
    log_line("dropped");
    EXPECT_EQ(sent(), "still sent\n");
}

}  // namespace

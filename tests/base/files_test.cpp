// Replacing a file through a temporary one: the new bytes arrive whole, and
// whichever step fails, the old file stays as it was and no temporary file
// is left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/files.h"

namespace {

namespace fs = std::filesystem;

class FileReplacement : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vmz-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const char *name) const { return (folder_ / name).string(); }

    static std::string contents(const std::string &file) {
        std::vector<unsigned char> bytes;
        if (!read_whole_file(file.c_str(), bytes))
            return "<unreadable>";
        return std::string(bytes.begin(), bytes.end());
    }

    static void put(const std::string &file, const std::string &text) {
        std::string error;
        ASSERT_TRUE(write_whole_file(
            file.c_str(), {reinterpret_cast<const unsigned char *>(text.data()), text.size()},
            error))
            << error;
    }

    fs::path folder_;
};

TEST_F(FileReplacement, EachOutcomeLeavesTheRightFileAndNoTemporaryOne) {
    enum class Target { Plain, InMissingFolder, Folder };
    struct Case {
        const char *name;
        Target target;
        bool writerSucceeds;
        ReplaceStep failedStep;
        const char *expected;  // contents of the target afterwards; null: not a file
    };
    const Case cases[] = {
        {"replaced", Target::Plain, true, ReplaceStep::Done, "new"},
        {"writer fails", Target::Plain, false, ReplaceStep::Write, "old"},
        {"no folder for the temporary file", Target::InMissingFolder, true, ReplaceStep::Open,
         nullptr},
        {"target is a folder", Target::Folder, true, ReplaceStep::Rename, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.target == Target::InMissingFolder ? path("missing/book.bin")
                                   : c.target == Target::Folder        ? path("folder")
                                                                       : path("book.bin");
        if (c.target == Target::Plain)
            put(target, "old");
        if (c.target == Target::Folder) {
            fs::create_directory(target);
            std::FILE *inside = std::fopen((target + "/keep").c_str(), "wb");
            ASSERT_NE(inside, nullptr);
            std::fclose(inside);
        }
        const ReplaceResult result = write_through_temporary(target.c_str(), [&](std::FILE *f) {
            return c.writerSucceeds && std::fputs("new", f) >= 0;
        });
        EXPECT_EQ(result.failedStep, c.failedStep);
        EXPECT_EQ(bool(result), c.failedStep == ReplaceStep::Done);
        if (c.expected) {
            EXPECT_EQ(contents(target), c.expected);
        }
        EXPECT_FALSE(platform::file_exists(temporary_name(target.c_str()).c_str()));
        fs::remove_all(target);
    }
}

// With a backup name the replaced file is kept there, and only once the
// new one is complete: a failed write keeps both the file and the older
// backup, and a backup that cannot be made stops the replacement.
TEST_F(FileReplacement, TheReplacedFileIsKeptAsTheBackup) {
    struct Case {
        const char *name;
        const char *before;  // the target's contents, null: no target
        bool writerSucceeds;
        bool backupIsFolder;
        ReplaceStep failedStep;
        const char *after;        // the target's contents afterwards
        const char *backupAfter;  // null: the backup is not a file
    };
    const Case cases[] = {
        {"replaced", "old", true, false, ReplaceStep::Done, "new", "old"},
        {"no file before", nullptr, true, false, ReplaceStep::Done, "new", "older backup"},
        {"writer fails", "old", false, false, ReplaceStep::Write, "old", "older backup"},
        {"backup cannot be made", "old", true, true, ReplaceStep::Backup, "old", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = path("book.bin"), backup = path("book.bin.bak");
        if (c.before)
            put(target, c.before);
        if (c.backupIsFolder) {
            fs::create_directory(backup);
            put(backup + "/keep", "x");
        } else {
            put(backup, "older backup");
        }
        const ReplaceResult result = write_through_temporary(
            target.c_str(),
            [&](std::FILE *f) { return c.writerSucceeds && std::fputs("new", f) >= 0; },
            backup.c_str());
        EXPECT_EQ(result.failedStep, c.failedStep);
        EXPECT_EQ(contents(target), c.after);
        if (c.backupAfter) {
            EXPECT_EQ(contents(backup), c.backupAfter);
        }
        EXPECT_FALSE(platform::file_exists(temporary_name(target.c_str()).c_str()));
        fs::remove_all(target);
        fs::remove_all(backup);
    }
}

TEST_F(FileReplacement, FailureTextsNameTheFileAndTheReason) {
    const std::string target = path("missing/book.bin");
    std::string error;
    EXPECT_FALSE(write_whole_file(target.c_str(), {}, error));
    EXPECT_EQ(error, "Failed to open file " + target + ".tmp: " + std::strerror(ENOENT));
    EXPECT_EQ(replace_failure_text("x.bin", ReplaceResult{ReplaceStep::Rename, EISDIR}),
              std::string("Failed to write file x.bin: ") + std::strerror(EISDIR));
}

TEST_F(FileReplacement, NewerFileByModificationTime) {
    const std::string older = path("older"), newer = path("newer");
    put(older, "a");
    put(newer, "b");
    const auto now = fs::last_write_time(newer);
    fs::last_write_time(older, now - std::chrono::seconds(10));
    EXPECT_TRUE(file_is_newer(newer.c_str(), older.c_str()));
    EXPECT_FALSE(file_is_newer(older.c_str(), newer.c_str()));
    EXPECT_FALSE(file_is_newer(newer.c_str(), path("absent").c_str()));
}

}  // namespace

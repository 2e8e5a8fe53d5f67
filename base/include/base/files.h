#pragma once
// Whole-file reads, file times, and the one safe way to replace a file:
// write a temporary file beside it, make it durable, then rename it over
// the old one. A failure at any step leaves the old file as it was and no
// temporary file behind; a crash leaves either the old file or the whole
// new one, never a torn one.
#include <cstdio>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

// Reads the whole file. False when it cannot be opened or read.
bool read_whole_file(const char *path, std::vector<unsigned char> &bytes);

// True when `newer` got its contents after `older` did (the file times of
// platform::file_time, to the nanosecond where the file system keeps them).
bool file_is_newer(const char *newer, const char *older);

// The step of a replacement that failed, so each caller can word its own
// message; `error` is the system's error number from that step.
enum class ReplaceStep { Done, Open, Write, Finish, Backup, Rename };
struct ReplaceResult {
    ReplaceStep failedStep = ReplaceStep::Done;
    int error = 0;
    explicit operator bool() const { return failedStep == ReplaceStep::Done; }
};

// The name of the temporary file that replaces `path`: "<path>.tmp".
std::string temporary_name(const char *path);

// Opens "<path>.tmp", lets `write` fill it (false = a write failed), flushes
// it to the disk, closes it and renames it over `path`. With a `backup`
// name, the file `path` held (if any) is renamed to it, replacing an older
// one there, only once the new file is complete; should the last rename
// fail, it is put back, so `path` is never left missing.
using FileFiller = bool (*)(std::FILE *file, void *context);
ReplaceResult write_through_temporary(const char *path, FileFiller write, void *context,
                                      const char *backup = nullptr);

template <typename Write>
ReplaceResult write_through_temporary(const char *path, Write &&write,
                                      const char *backup = nullptr) {
    using Callable = std::remove_reference_t<Write>;
    return write_through_temporary(
        path,
        [](std::FILE *file, void *context) { return (*static_cast<Callable *>(context))(file); },
        &write, backup);
}

// Replaces `path` with `bytes`; on failure `error` says why ("Failed to
// write file <path>: <reason>").
bool write_whole_file(const char *path, std::span<const unsigned char> bytes, std::string &error);

// The usual message of a failed replacement: "Failed to open file
// <path>.tmp: <reason>" or "Failed to write file <path>: <reason>".
std::string replace_failure_text(const char *path, const ReplaceResult &result);

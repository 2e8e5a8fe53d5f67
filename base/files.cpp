#include "base/files.h"

#include <cerrno>
#include <cstring>

#include "base/file_system.h"

bool read_whole_file(const char *path, std::vector<unsigned char> &bytes) {
    bytes.clear();
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char chunk[65536];
    bool ok = true;
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return ok;
}

bool file_is_newer(const char *newer, const char *older) {
    platform::FileTime a, b;
    if (!platform::file_time(newer, a) || !platform::file_time(older, b))
        return false;
    if (a.seconds != b.seconds)
        return a.seconds > b.seconds;
    return a.nanoseconds > b.nanoseconds;
}

std::string temporary_name(const char *path) { return std::string(path) + ".tmp"; }

ReplaceResult write_through_temporary(const char *path, FileFiller write, void *context,
                                      const char *backup) {
    const std::string temporary = temporary_name(path);
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return {ReplaceStep::Open, errno};
    ReplaceResult result;
    if (!write(file, context))
        result = {ReplaceStep::Write, errno};
    if (!platform::flush_to_disk(file) && result)
        result = {ReplaceStep::Finish, errno};
    if (std::fclose(file) != 0 && result)
        result = {ReplaceStep::Finish, errno};
    bool keptAside = false;
    if (result && backup && platform::file_exists(path)) {
        if (platform::replace_file(path, backup))
            keptAside = true;
        else
            result = {ReplaceStep::Backup, errno};
    }
    if (result && !platform::replace_file(temporary.c_str(), path)) {
        result = {ReplaceStep::Rename, errno};
        if (keptAside)
            platform::replace_file(backup, path);
    }
    if (!result)
        std::remove(temporary.c_str());
    return result;
}

std::string replace_failure_text(const char *path, const ReplaceResult &result) {
    if (result.failedStep == ReplaceStep::Open)
        return "Failed to open file " + temporary_name(path) + ": " + std::strerror(result.error);
    return "Failed to write file " + std::string(path) + ": " + std::strerror(result.error);
}

bool write_whole_file(const char *path, std::span<const unsigned char> bytes, std::string &error) {
    const ReplaceResult result = write_through_temporary(path, [&](std::FILE *file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
    if (!result)
        error = replace_failure_text(path, result);
    return bool(result);
}

#pragma once
// What the engine, the library and the table generator need of the file
// system beyond the C++ library: the files of a folder, file sizes and
// offsets beyond 2 GB, room for many open files, file times, a rename that
// replaces, durable writes and the working directory. One source file per
// system serves it (file_system_posix.cpp, file_system_windows.cpp); every
// other source file stays free of system headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when name ends in extension (".ztv"), letters compared in either
// case as Windows does.
constexpr bool has_extension(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (lower(tail[i]) != lower(extension[i]))
            return false;
    return true;
}

// The names of the plain files in folder whose names end in extension, in
// no particular order; empty when the folder cannot be read.
std::vector<std::string> folder_files(const std::string &folder, std::string_view extension);

// The size of an open file in bytes; 0 when it cannot be told.
std::uint64_t file_size(std::FILE *file);

// Moves an open file to a byte offset, which may lie beyond 2 GB.
bool seek_file(std::FILE *file, std::uint64_t offset);

// Many endgame tables keep their files open for block reads: allows as
// many open files as the system lets this process have.
void raise_open_file_limit();

// The working directory into buffer; false when it does not fit or cannot
// be read.
bool working_directory(char *buffer, std::size_t size);

struct FileTime {
    std::int64_t seconds;  // since 1970
    std::int64_t nanoseconds;
};

// When the file got its present contents in its folder, as far as the
// system tells: where it records creation times (Windows), the later of
// creation and last change, since a copied file keeps its source's change
// time but is created by the copy, and a file written in place of a
// renamed one may inherit that one's creation time; elsewhere the last
// change. False when the file's times cannot be read.
bool file_time(const char *path, FileTime &time);

bool file_exists(const char *path);

// Renames from to to, replacing a file of that name; false (errno set)
// when that fails, and then both files are as they were.
bool replace_file(const char *from, const char *to);

// Flushes the stream and hands its data to the storage device.
bool flush_to_disk(std::FILE *file);

}  // namespace platform

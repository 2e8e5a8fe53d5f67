#pragma once
// What the library needs from the operating system beyond the C++ library:
// the table files of a folder, file sizes and offsets beyond 2 GB, room for
// many open files, and the system's name for the banner. One source file
// per system serves it (file_system_posix.cpp, file_system_windows.cpp);
// the other sources stay free of system headers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace morvexil {

// True when name ends in extension (".ztv"), letters compared in either
// case as Windows does.
constexpr bool hasExtension(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (size_t i = 0; i < extension.size(); ++i) {
        const char a = tail[i], b = extension[i];
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a) != lower(b))
            return false;
    }
    return true;
}

// The names of the plain files in folder whose names end in extension, in
// no particular order; empty when the folder cannot be read.
std::vector<std::string> folderFiles(const std::string &folder, std::string_view extension);

// The size of an open file in bytes; 0 when it cannot be told.
uint64_t fileSize(std::FILE *file);

// Moves an open file to a byte offset, which may lie beyond 2 GB.
bool seekFile(std::FILE *file, uint64_t offset);

// Many tables keep their files open for block reads: allows as many open
// files as the system lets this process have.
void raiseOpenFileLimit();

// The system the library was built for, as its banner names it.
const char *systemName();

}  // namespace morvexil

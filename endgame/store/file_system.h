#pragma once
// What the library needs from the operating system beyond the C++ library:
// the entries of a folder, whether a path is a plain file, file sizes, and
// room for many open files. file_system_posix.cpp serves POSIX systems; the
// other sources stay free of system headers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morvexil {

// The names of a folder's entries, in no particular order; empty when the
// folder cannot be read.
std::vector<std::string> folderEntries(const std::string &folder);

bool isRegularFile(const std::string &path);

// The size of an open file in bytes; 0 when it cannot be told.
uint64_t fileSize(std::FILE *file);

// Many tables keep their files open for block reads: allows as many open
// files as the system lets this process have.
void raiseOpenFileLimit();

}  // namespace morvexil

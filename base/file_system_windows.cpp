#include "base/file_system.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return EIO;
    }
}

}  // namespace

std::vector<std::string> folder_files(const std::string &folder, std::string_view extension) {
    std::vector<std::string> names;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\')
        pattern += '\\';
    pattern += '*';
    pattern += extension;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        // "*.ztv" also matches longer extensions through a file's short
        // 8.3 name ("a.ztvx" is "A~1.ZTV"), hence the second test.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            has_extension(found.cFileName, extension))
            names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::uint64_t file_size(std::FILE *file) {
    LARGE_INTEGER size;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) || size.QuadPart < 0)
        return 0;
    return std::uint64_t(size.QuadPart);
}

bool seek_file(std::FILE *file, std::uint64_t offset) {
    return _fseeki64(file, std::int64_t(offset), SEEK_SET) == 0;
}

void raise_open_file_limit() {
    // The C runtime allows 512 streams at first; the newer runtimes go up
    // to 8192, the older msvcrt.dll to 2048.
    constexpr int kStreamLimits[] = {8192, 2048};
    for (int limit : kStreamLimits)
        if (_setmaxstdio(limit) == limit)
            return;
}

bool working_directory(char *buffer, std::size_t size) {
    const DWORD length = GetCurrentDirectoryA(DWORD(std::min<std::size_t>(size, MAXDWORD)), buffer);
    return length > 0 && length < size;
}

bool file_time(const char *path, FileTime &time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    const auto ticks = [](const FILETIME &t) {
        return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // Tenths of microseconds since 1601.
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    const std::uint64_t latest = std::max(ticks(data.ftCreationTime), ticks(data.ftLastWriteTime));
    time.seconds = std::int64_t(latest / kTicksPerSecond) - kSecondsFrom1601To1970;
    time.nanoseconds = std::int64_t(latest % kTicksPerSecond) * 100;
    return true;
}

bool file_exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool replace_file(const char *from, const char *to) {
    // The C library's rename refuses to replace an existing file here.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errno_of(GetLastError());
    return false;
}

bool flush_to_disk(std::FILE *file) {
    if (std::fflush(file) != 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        errno = errno_of(GetLastError());
        return false;
    }
    return true;
}

}  // namespace platform

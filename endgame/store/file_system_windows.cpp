#include "store/file_system.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <io.h>
#include <windows.h>

namespace morvexil {

std::vector<std::string> folderFiles(const std::string &folder, std::string_view extension) {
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
            hasExtension(found.cFileName, extension))
            names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

uint64_t fileSize(std::FILE *file) {
    LARGE_INTEGER size;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) || size.QuadPart < 0)
        return 0;
    return uint64_t(size.QuadPart);
}

bool seekFile(std::FILE *file, uint64_t offset) {
    return _fseeki64(file, int64_t(offset), SEEK_SET) == 0;
}

void raiseOpenFileLimit() {
    // The C runtime allows 512 streams at first; the newer runtimes go up
    // to 8192, the older msvcrt.dll to 2048.
    constexpr int kStreamLimits[] = {8192, 2048};
    for (int limit : kStreamLimits)
        if (_setmaxstdio(limit) == limit)
            return;
}

const char *systemName() { return "Windows"; }

}  // namespace morvexil

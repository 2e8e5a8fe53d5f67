/*
 * Serves the table-file needs of the store through POSIX calls: listing a folder, sizing and
 * seeking open files, and raising the open-file limit. Failures are reported as an empty list, 0
 * or false, except that a limit that cannot be raised is left as it is.
 */
#include "store/file_system.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace morvexil {

std::vector<std::string> folderFiles(const std::string &folder, std::string_view extension) {
    std::vector<std::string> names;
    DIR *listing = opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent *entry = readdir(listing)) {
        if (!hasExtension(entry->d_name, extension))
            continue;
        // Links are followed: a link to a table file counts as the file.
        std::string path = folder;
        // Joins "tables" and "a.ztv" as "tables/a.ztv" without doubling a slash already there.
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    return names;
}

uint64_t fileSize(std::FILE *file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0)
        return 0;
    return uint64_t(info.st_size);
}

bool seekFile(std::FILE *file, uint64_t offset) {
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

void raiseOpenFileLimit() {
    struct rlimit limit;
    // A process may raise its soft limit up to the hard one without special rights.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

const char *systemName() {
#if defined(__linux__)
    return "Linux";
#else
    return "POSIX systems";
#endif
}

}  // namespace morvexil

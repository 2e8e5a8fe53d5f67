#include "store/file_system.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace morvexil {

std::vector<std::string> folderEntries(const std::string &folder) {
    std::vector<std::string> names;
    DIR *listing = opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent *entry = readdir(listing))
        names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

bool isRegularFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

uint64_t fileSize(std::FILE *file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0)
        return 0;
    return uint64_t(info.st_size);
}

void raiseOpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace morvexil

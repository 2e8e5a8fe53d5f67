#include "base/file_system.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::vector<std::string> folder_files(const std::string &folder, std::string_view extension) {
    std::vector<std::string> names;
    DIR *listing = opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent *entry = readdir(listing)) {
        if (!has_extension(entry->d_name, extension))
            continue;
        // Links are followed: a link to a table file counts as the file.
        std::string path = folder;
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

std::uint64_t file_size(std::FILE *file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0)
        return 0;
    return std::uint64_t(info.st_size);
}

bool seek_file(std::FILE *file, std::uint64_t offset) {
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

void raise_open_file_limit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool working_directory(char *buffer, std::size_t size) { return ::getcwd(buffer, size) != nullptr; }

bool file_time(const char *path, FileTime &time) {
    struct stat info;
    if (::stat(path, &info) != 0)
        return false;
    time = {std::int64_t(info.st_mtim.tv_sec), std::int64_t(info.st_mtim.tv_nsec)};
    return true;
}

bool file_exists(const char *path) {
    struct stat info;
    return ::stat(path, &info) == 0;
}

bool replace_file(const char *from, const char *to) { return std::rename(from, to) == 0; }

bool flush_to_disk(std::FILE *file) {
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

}  // namespace platform

#include "book/book_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

bool file_exists(const char *path) {
    struct stat info;
    return ::stat(path, &info) == 0;
}

bool file_is_newer(const char *newer, const char *older) {
    struct stat a, b;
    if (::stat(newer, &a) != 0 || ::stat(older, &b) != 0)
        return false;
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

namespace {

// Runs `write` on "<path>.tmp", checks the flush and the close, and renames
// the file over `path` only when everything succeeded; otherwise removes
// the temporary file, leaves `path` untouched and says why in `error`.
template <typename Writer>
bool write_through_temporary(const char *path, std::string &error, Writer write) {
    std::string temporary = std::string(path) + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "Failed to open file " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = write(file);
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), path) != 0)
        ok = false;
    if (!ok) {
        error = "Failed to write file " + std::string(path) + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
    }
    return ok;
}

}  // namespace

bool write_book_file(const char *path, std::span<const BookEntry> entries, std::string &error) {
    return write_through_temporary(path, error, [&](std::FILE *file) {
        // Entries go out in blocks so the writes stay few and each is checked.
        constexpr std::size_t kBlock = 4096;
        unsigned char buffer[kBlock * kBookEntrySize];
        bool ok = true;
        for (std::size_t i = 0; ok && i < entries.size(); i += kBlock) {
            std::size_t n = std::min(kBlock, entries.size() - i);
            for (std::size_t j = 0; j < n; ++j)
                encode_entry(buffer + j * kBookEntrySize, entries[i + j]);
            ok = std::fwrite(buffer, kBookEntrySize, n, file) == n;
        }
        return ok;
    });
}

bool write_whole_file(const char *path, std::span<const unsigned char> bytes, std::string &error) {
    return write_through_temporary(path, error, [&](std::FILE *file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
}

std::vector<BookEntry> decode_book_bytes(std::span<const unsigned char> bytes) {
    std::vector<BookEntry> entries(bytes.size() / kBookEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = decode_entry(bytes.data() + i * kBookEntrySize);
    return entries;
}

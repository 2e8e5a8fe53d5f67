#include "book/book_file.h"

#include <algorithm>
#include <cstdio>

#include "base/files.h"

bool write_book_file(const char *path, std::span<const BookEntry> entries, std::string &error) {
    const ReplaceResult result = write_through_temporary(path, [&](std::FILE *file) {
        // Entries go out in blocks so the writes stay few and each is checked.
        constexpr std::size_t kBlock = 4096;
        unsigned char buffer[kBlock * kBookEntrySize];
        bool ok = true;
        // 5000 entries go out as blocks of 4096 and 904. A short write clears ok, which ends the
        // loop and makes the callback return false.
        for (std::size_t i = 0; ok && i < entries.size(); i += kBlock) {
            std::size_t n = std::min(kBlock, entries.size() - i);
            for (std::size_t j = 0; j < n; ++j)
                encode_entry(buffer + j * kBookEntrySize, entries[i + j]);
            ok = std::fwrite(buffer, kBookEntrySize, n, file) == n;
        }
        return ok;
    });
    // On success error is not touched, so the caller's string keeps what it held.
    if (!result)
        error = replace_failure_text(path, result);
    return bool(result);
}

std::vector<BookEntry> decode_book_bytes(std::span<const unsigned char> bytes) {
    std::vector<BookEntry> entries(bytes.size() / kBookEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = decode_entry(bytes.data() + i * kBookEntrySize);
    return entries;
}

std::string book_bytes_problem(std::span<const unsigned char> bytes) {
    char text[120];
    if (bytes.size() % kBookEntrySize != 0) {
        std::snprintf(text, sizeof text, "its size, %llu bytes, is not a multiple of %d",
                      static_cast<unsigned long long>(bytes.size()), int(kBookEntrySize));
        return text;
    }
    const std::size_t count = bytes.size() / kBookEntrySize;
    // Equal keys are refused as well as descending ones, since book_lookup bisects and returns a
    // single entry for a key. Starting at 1 lets an empty book or a single entry pass.
    for (std::size_t i = 1; i < count; ++i) {
        const BookEntry before = decode_entry(bytes.data() + (i - 1) * kBookEntrySize);
        const BookEntry entry = decode_entry(bytes.data() + i * kBookEntrySize);
        if (!book_key_less(before.key, entry.key)) {
            std::snprintf(text, sizeof text, "its keys are out of order at entry %llu of %llu",
                          static_cast<unsigned long long>(i),
                          static_cast<unsigned long long>(count));
            return text;
        }
    }
    return {};
}

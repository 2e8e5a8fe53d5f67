#include "protocol/large_table.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void *allocate_large_table(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
#if defined(__linux__)
    // A private anonymous mapping reads as zeros until written.
    void *table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return table == MAP_FAILED ? nullptr : table;
#else
    return std::calloc(1, bytes);
#endif
}

void clear_large_table(void *table, std::size_t bytes) {
    if (!table || bytes == 0)
        return;
#if defined(__linux__)
    // Dropped pages of a private anonymous mapping come back zero-filled.
    if (madvise(table, bytes, MADV_DONTNEED) == 0)
        return;
#endif
    std::memset(table, 0, bytes);
}

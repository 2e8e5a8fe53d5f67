/*
 * Guards the platform's page calls against null and zero-size blocks, so an empty table may be
 * cleared or released.
 */
#include "core/large_table.h"

#include <cstring>

#include "core/platform.h"

void *allocate_large_table(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    return platform::allocate_zeroed_pages(bytes);
}

void clear_large_table(void *table, std::size_t bytes) {
    if (!table || bytes == 0)
        return;
    // Where pages cannot be dropped, zeros are written instead.
    if (!platform::discard_pages(table, bytes))
        std::memset(table, 0, bytes);
}

void release_large_table(void *table, std::size_t bytes) {
    if (table && bytes != 0)
        platform::release_pages(table, bytes);
}

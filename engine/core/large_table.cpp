#include "core/large_table.h"

#include <cstring>

#include "core/platform.h"

void *allocate_large_table(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    void *table = platform::allocate_table_pages(bytes);
    // Writing every page now has the system give them all at once, instead
    // of one fault at a time in the first search.
    if (table)
        std::memset(table, 0, bytes);
    return table;
}

void clear_large_table(void *table, std::size_t bytes) {
    if (table && bytes != 0)
        std::memset(table, 0, bytes);
}

void release_large_table(void *table, std::size_t bytes) {
    if (table && bytes != 0)
        platform::release_table_pages(table, bytes);
}

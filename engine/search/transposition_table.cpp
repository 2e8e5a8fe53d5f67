#include "search/transposition_table.h"

#include <cstdlib>
#include <cstring>

#include "protocol/output.h"

TTEntry *transpositionTable = nullptr;
std::uint32_t ttEntryCount = 0;

bool allocate_transposition_table(std::uint32_t entries) {
    log_line("calloc %s: %d*%d bytes", "transposition table", static_cast<int>(entries),
             static_cast<int>(sizeof(TTEntry)));
    transpositionTable = static_cast<TTEntry *>(std::calloc(entries, sizeof(TTEntry)));
    if (!transpositionTable)
        return false;
    ttEntryCount = entries;
    return true;
}

void clear_transposition_table() {
    if (transpositionTable)
        std::memset(transpositionTable, 0, std::size_t{ttEntryCount} * sizeof(TTEntry));
}

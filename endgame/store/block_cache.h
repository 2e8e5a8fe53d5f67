// Exception blocks in memory: small tables are read whole at start-up; the
// blocks of the others are read on demand into one ring buffer shared by
// all tables, filled strictly in order and overwriting its oldest blocks.
#ifndef MORVEXIL_STORE_BLOCK_CACHE_H
#define MORVEXIL_STORE_BLOCK_CACHE_H

#include <cstdint>

#include "store/catalogue.h"

namespace morvexil {

// Outcome of blockLoadData.
inline constexpr int32_t kBlockLoaded = 0;
inline constexpr int32_t kBlockEmpty = 1;         // no exceptions in the block
inline constexpr int32_t kBlockNotAvailable = 2;  // cache-only miss or failed read
inline constexpr int32_t kBlockDamaged = 3;       // table data inconsistent; logged

// The block holding `index`, with its length in 16-bit units, or null and
// a status other than kBlockLoaded.
const uint16_t *blockLoadData(EndgameSlot &slot, uint64_t index, int32_t cacheOnly, int32_t *status,
                              uint32_t *units);

// Reads all blocks of a table into memory; false (logged, table marked
// unusable) when the file cannot deliver them.
bool loadWholeTable(EndgameSlot &slot);

// The loadAll policy from which five-man tables are read whole too.
inline constexpr int32_t kLoadFiveManTables = 2;

// Reads whole the tables of up to four men, and of five with loadAll of
// kLoadFiveManTables or more.
void applyLoadPolicy(int32_t loadAll);

// Ring size in bytes from the caller's megabytes, clamped to a sane range.
void setCacheBudget(int32_t ramMegabytes);
// Exact ring size in bytes (at least 16); takes effect when the ring is
// next created. Tests use small rings to see it wrap.
void setCacheBudgetBytes(uint64_t bytes);

// Ring positions in 16-bit units from its start, for the summary (all 0
// before the ring exists).
struct RingFigures {
    uint64_t units;
    uint64_t writePosition;
};
RingFigures ringFigures();

// Drops the ring and its records (the blocks' owners must be forgotten too).
void forgetBlockCache();

}  // namespace morvexil

#endif  // MORVEXIL_STORE_BLOCK_CACHE_H

#include "store/block_cache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_system.h"
#include "store/exception_code.h"
#include "store/library_state.h"

namespace morvexil {

namespace {

// One block in the ring: where its owner keeps the block's address.
struct BlockLoadRec {
    // Points into the owner's block array on the heap, not into the slot itself, so it stays good
    // when egIdTable is reallocated.
    const uint16_t **slotEntry;
    BlockLoadRec *next;
    uint32_t ownerId;
};

constexpr int32_t kRecordPool = 8000;
constexpr int64_t kLargestCacheMegabytes = 1 << 16;  // 64 GB
constexpr uint64_t kDefaultBudgetBytes = uint64_t(1) << 20;
// The ring's 16-bit units past its end, zero, that let the bit readers
// look ahead (8 bytes).
constexpr uint64_t kSpareUnits = 4;

// The ring and the records of the blocks in it, in address order.
struct BlockCache {
    uint64_t budgetBytes = kDefaultBudgetBytes;
    uint16_t *ring = nullptr;  // with kSpareUnits after its end
    uint64_t ringUnits = 0;
    uint64_t writePosition = 0;  // in units from the ring's start
    BlockLoadRec *listHead = nullptr;
    BlockLoadRec **cursor = &listHead;  // the link to the oldest block after writePosition
    BlockLoadRec *freeRecords = nullptr;
    std::vector<BlockLoadRec *> recordPools;
};

// Never destroyed, like the catalogue whose slots its records name.
BlockCache &cache = *new BlockCache;

BlockLoadRec *takeRecord() {
    if (!cache.freeRecords) {
        auto *pool = static_cast<BlockLoadRec *>(
            checkedCalloc("blockLoadRec", kRecordPool, sizeof(BlockLoadRec)));
        cache.recordPools.push_back(pool);
        for (int32_t i = 0; i < kRecordPool; ++i) {
            pool[i].next = cache.freeRecords;
            cache.freeRecords = &pool[i];
        }
    }
    BlockLoadRec *record = cache.freeRecords;
    cache.freeRecords = record->next;
    return record;
}

const uint8_t *blockTable(const EndgameSlot &slot) {
    return slot.image + uint64_t(slot.record->blockTableIndex) * kImageWordBytes;
}

uint32_t blockOffset(const EndgameSlot &slot, uint64_t block) {
    return readWord(blockTable(slot) + block * kImageWordBytes);
}

void failedRead(EndgameSlot &slot, const char *what, uint64_t block) {
    logLine("Failed to %s [%s] block %llu from %s totCalls %d", what, std::strerror(errno),
            (unsigned long long)block, slot.path, library.visitCounter);
    slot.failedReads += 1;
}

uint32_t slotId(const EndgameSlot &slot) { return uint32_t(&slot - catalogue.egIdTable); }

constexpr uint64_t kSmallestRingUnits = 8;

// The ring gets the budget it was given where the system has that much
// memory; otherwise the largest half, quarter, ... of it that it has. A
// cache size beyond the machine (ZTV_RAMUSAGE takes up to 64 GB) then
// costs speed instead of ending the process at its first block.
bool allocateRing() {
    const uint64_t wanted = cache.budgetBytes / kBlockUnitBytes;
    for (uint64_t units = wanted;; units /= 2) {
        logToFile("calloc %s: %llu*%d bytes", "blockLoadCache",
                  (unsigned long long)(units + kSpareUnits), int(kBlockUnitBytes));
        cache.ring =
            static_cast<uint16_t *>(std::calloc(size_t(units + kSpareUnits), kBlockUnitBytes));
        if (cache.ring) {
            cache.ringUnits = units;
            cache.writePosition = 0;
            if (units != wanted)
                logLine("block cache of %llu bytes does not fit in memory; using %llu bytes",
                        (unsigned long long)cache.budgetBytes,
                        (unsigned long long)(kBlockUnitBytes * units));
            return true;
        }
        if (units <= kSmallestRingUnits)
            return false;
    }
}

}  // namespace

void setCacheBudget(int32_t ramMegabytes) {
    int64_t megabytes = ramMegabytes;
    if (megabytes < 1 || megabytes > kLargestCacheMegabytes) {
        const int64_t clamped = megabytes < 1 ? 1 : kLargestCacheMegabytes;
        logLine("cache size %d MB out of range, using %lld MB", ramMegabytes, (long long)clamped);
        megabytes = clamped;
    }
    cache.budgetBytes = uint64_t(megabytes) << 20;
}

void setCacheBudgetBytes(uint64_t bytes) { cache.budgetBytes = bytes < 16 ? 16 : bytes; }

RingFigures ringFigures() { return {cache.ringUnits, cache.writePosition}; }

const uint16_t *blockLoadData(EndgameSlot &slot, uint64_t index, int32_t cacheOnly, int32_t *status,
                              uint32_t *units) {
    const TableRecord &r = *slot.record;
    const uint64_t b = index >> r.blockShift;
    const uint64_t blocks = blockCount(r);
    *units = 0;
    if (b >= blocks) {
        logLine("Damaged table %s: index %llu lies beyond its %llu blocks; table no longer used",
                slot.path, (unsigned long long)index, (unsigned long long)blocks);
        slot.unusable = 1;
        *status = kBlockDamaged;
        return nullptr;
    }
    const uint32_t offset = blockOffset(slot, b);
    const uint32_t length = blockOffset(slot, b + 1) - offset;  // ordered when catalogued

    if (slot.blocks && slot.blocks[b]) {
        countInSlot(slot.cacheHits);
        *units = length;
        *status = length == 0 ? kBlockEmpty : kBlockLoaded;
        return slot.blocks[b];
    }
    if (length == 0) {
        *status = kBlockEmpty;
        return nullptr;
    }
    *status = kBlockNotAvailable;
    if (cacheOnly) {
        return nullptr;
    }
    if (!slot.file || !slot.file->handle) {
        slot.failedReads += 1;
        return nullptr;
    }
    if (!slot.blocks)
        slot.blocks =
            static_cast<const uint16_t **>(checkedCalloc(slot.path, blocks, sizeof(uint16_t *)));
    slot.diskReads += 1;
    if (!cache.ring && !allocateRing()) {
        logLine("no memory for the block cache; block %llu of %s not read", (unsigned long long)b,
                slot.path);
        slot.failedReads += 1;
        return nullptr;
    }
    if (length >= cache.ringUnits) {
        logLine("block %llu of %s (%u bytes) is larger than the block cache", (unsigned long long)b,
                slot.path, uint32_t(kBlockUnitBytes) * length);
        slot.failedReads += 1;
        return nullptr;
    }

    uint64_t newEnd = cache.writePosition + length;
    if (newEnd >= cache.ringUnits) {
        logLine("blockLoadData wrap around");
        cache.writePosition = 0;
        cache.cursor = &cache.listHead;
        newEnd = length;
    }
    // Forget the oldest blocks as far as the new one needs their room; the
    // list runs in address order, so this stops at its end.
    while (*cache.cursor && *(*cache.cursor)->slotEntry < cache.ring + newEnd) {
        BlockLoadRec *old = *cache.cursor;
        *old->slotEntry = nullptr;
        if (old->ownerId < catalogue.egIdTableLength)
            catalogue.egIdTable[old->ownerId].released += 1;
        *cache.cursor = old->next;
        old->next = cache.freeRecords;
        cache.freeRecords = old;
    }

    std::FILE *handle = slot.file->handle;
    if (!platform::seek_file(handle, kArchiveHeaderBytes + kBlockUnitBytes * uint64_t(offset))) {
        failedRead(slot, "seek", b);
        return nullptr;
    }
    uint16_t *data = cache.ring + cache.writePosition;
    if (std::fread(data, kBlockUnitBytes, length, handle) != length) {
        if (std::feof(handle))
            errno = EIO;  // a short file has no errno of its own
        failedRead(slot, "read", b);
        return nullptr;
    }

    BlockLoadRec *record = takeRecord();
    record->next = *cache.cursor;
    *cache.cursor = record;
    cache.cursor = &record->next;
    record->slotEntry = &slot.blocks[b];
    record->ownerId = slotId(slot);
    slot.blocks[b] = data;
    cache.writePosition = newEnd;

    *units = length;
    *status = kBlockLoaded;
    return data;
}

bool loadWholeTable(EndgameSlot &slot) {
    const TableRecord &r = *slot.record;
    if (!hasExceptionBlocks(r) || slot.unusable)
        return true;
    if (!slot.file || !slot.file->handle) {
        if (slot.blocks && !slot.file)
            return true;  // already whole
        logLine("Failed to read all blocks (%s)", slot.path);
        slot.unusable = 1;
        return false;
    }
    const uint64_t n = blockCount(r);
    const uint32_t first = blockOffset(slot, 0);
    const uint64_t units = uint64_t(blockOffset(slot, n)) - first;

    auto *data =
        static_cast<uint16_t *>(checkedCalloc(slot.path, units + kSpareUnits, kBlockUnitBytes));
    std::FILE *handle = slot.file->handle;
    if (!platform::seek_file(handle, kArchiveHeaderBytes + kBlockUnitBytes * uint64_t(first)) ||
        std::fread(data, kBlockUnitBytes, units, handle) != units) {
        logLine("Failed to read all blocks (%s)", slot.path);
        std::free(data);
        slot.unusable = 1;
        return false;
    }
    // Blocks of this table already in the ring keep their entries in the
    // array they were read into, so the records can still clear them.
    auto *blocks =
        slot.blocks && !cache.ring
            ? slot.blocks
            : static_cast<const uint16_t **>(checkedCalloc(slot.path, n, sizeof(uint16_t *)));
    for (uint64_t i = 0; i < n; ++i)
        blocks[i] = data + (blockOffset(slot, i) - first);
    slot.blocks = blocks;
    slot.wholeTable = data;
    releaseFileHandle(slot);
    ensureDecodeTable(slot);
    return true;
}

void applyLoadPolicy(int32_t loadAll) {
    logToFile("ZTV: loading blocks");
    for (uint32_t id = 0; id < catalogue.egIdTableLength; ++id) {
        EndgameSlot &slot = catalogue.egIdTable[id];
        if (!slot.record || !hasExceptionBlocks(*slot.record))
            continue;
        if (id < kFirstFiveManId || (loadAll >= kLoadFiveManTables && id < kFirstSixManId))
            loadWholeTable(slot);
    }
}

void forgetBlockCache() {
    std::free(cache.ring);
    for (BlockLoadRec *pool : cache.recordPools)
        std::free(pool);
    cache.recordPools.clear();
    cache.ring = nullptr;
    cache.ringUnits = 0;
    cache.writePosition = 0;
    cache.listHead = nullptr;
    cache.cursor = &cache.listHead;
    cache.freeRecords = nullptr;
}

}  // namespace morvexil

#include "store/block_cache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/exception_code.h"
#include "store/file_system.h"
#include "store/library_state.h"

namespace morvexil {

namespace {

// One block in the ring: where its owner keeps the block's address.
struct BlockLoadRec {
    const uint16_t **slotEntry;
    BlockLoadRec *next;
    uint32_t ownerId;
};

constexpr int32_t kRecordPool = 8000;
constexpr int64_t kLargestCacheMegabytes = 1 << 16;  // 64 GB

uint64_t budgetBytes = uint64_t(1) << 20;
uint16_t *ring = nullptr;  // the ring, with 8 spare bytes after its end
uint64_t ringUnits = 0;
uint64_t writePosition = 0;  // in units from the ring's start
BlockLoadRec *listHead = nullptr;
BlockLoadRec **cursor = &listHead;  // the link to the oldest block after writePosition
BlockLoadRec *freeRecords = nullptr;
std::vector<BlockLoadRec *> &recordPools = *new std::vector<BlockLoadRec *>;  // never destroyed

BlockLoadRec *takeRecord() {
    if (!freeRecords) {
        auto *pool = static_cast<BlockLoadRec *>(
            checkedCalloc("blockLoadRec", kRecordPool, sizeof(BlockLoadRec)));
        recordPools.push_back(pool);
        for (int32_t i = 0; i < kRecordPool; ++i) {
            pool[i].next = freeRecords;
            freeRecords = &pool[i];
        }
    }
    BlockLoadRec *record = freeRecords;
    freeRecords = record->next;
    return record;
}

const uint8_t *blockTable(const EndgameSlot &slot) {
    return slot.image + uint64_t(slot.record->blockTableIndex) * 4;
}

uint32_t blockOffset(const EndgameSlot &slot, uint64_t block) {
    return readWord(blockTable(slot) + block * 4);
}

void failedRead(EndgameSlot &slot, const char *what, uint64_t block) {
    logLine("Failed to %s [%s] block %llu from %s totCalls %d", what, std::strerror(errno),
            (unsigned long long)block, slot.path, visitCounter);
    slot.failedReads += 1;
    unverifiedFlag = 1;
}

uint32_t slotId(const EndgameSlot &slot) { return uint32_t(&slot - egIdTable); }

constexpr uint64_t kSmallestRingUnits = 8;

// The ring gets the budget it was given where the system has that much
// memory; otherwise the largest half, quarter, ... of it that it has. A
// cache size beyond the machine (ZTV_RAMUSAGE takes up to 64 GB) then
// costs speed instead of ending the process at its first block.
bool allocateRing() {
    const uint64_t wanted = budgetBytes / 2;
    for (uint64_t units = wanted;; units /= 2) {
        logToFile("calloc %s: %llu*%d bytes", "blockLoadCache", (unsigned long long)(units + 4), 2);
        ring = static_cast<uint16_t *>(std::calloc(size_t(units + 4), 2));
        if (ring) {
            ringUnits = units;
            writePosition = 0;
            if (units != wanted)
                logLine("block cache of %llu bytes does not fit in memory; using %llu bytes",
                        (unsigned long long)budgetBytes, (unsigned long long)(2 * units));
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
    budgetBytes = uint64_t(megabytes) << 20;
}

void setCacheBudgetBytes(uint64_t bytes) { budgetBytes = bytes < 16 ? 16 : bytes; }

uint64_t cacheBudgetBytes() { return budgetBytes; }

RingFigures ringFigures() { return {ringUnits, writePosition}; }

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
        unverifiedFlag = 1;
        return nullptr;
    }
    if (!slot.file || !slot.file->handle) {
        slot.failedReads += 1;
        unverifiedFlag = 1;
        return nullptr;
    }
    if (!slot.blocks)
        slot.blocks =
            static_cast<const uint16_t **>(checkedCalloc(slot.path, blocks, sizeof(uint16_t *)));
    slot.diskReads += 1;
    if (!ring && !allocateRing()) {
        logLine("no memory for the block cache; block %llu of %s not read", (unsigned long long)b,
                slot.path);
        slot.failedReads += 1;
        unverifiedFlag = 1;
        return nullptr;
    }
    if (length >= ringUnits) {
        logLine("block %llu of %s (%u bytes) is larger than the block cache", (unsigned long long)b,
                slot.path, 2 * length);
        slot.failedReads += 1;
        unverifiedFlag = 1;
        return nullptr;
    }

    uint64_t newEnd = writePosition + length;
    if (newEnd >= ringUnits) {
        logLine("blockLoadData wrap around");
        writePosition = 0;
        cursor = &listHead;
        newEnd = length;
    }
    // Forget the oldest blocks as far as the new one needs their room; the
    // list runs in address order, so this stops at its end.
    while (*cursor && *(*cursor)->slotEntry < ring + newEnd) {
        BlockLoadRec *old = *cursor;
        *old->slotEntry = nullptr;
        if (old->ownerId < egIdTableLength)
            egIdTable[old->ownerId].released += 1;
        *cursor = old->next;
        old->next = freeRecords;
        freeRecords = old;
    }

    std::FILE *handle = slot.file->handle;
    if (!seekFile(handle, kArchiveHeaderBytes + 2 * uint64_t(offset))) {
        failedRead(slot, "seek", b);
        return nullptr;
    }
    uint16_t *data = ring + writePosition;
    if (std::fread(data, 2, length, handle) != length) {
        if (std::feof(handle))
            errno = EIO;  // a short file has no errno of its own
        failedRead(slot, "read", b);
        return nullptr;
    }

    BlockLoadRec *record = takeRecord();
    record->next = *cursor;
    *cursor = record;
    cursor = &record->next;
    record->slotEntry = &slot.blocks[b];
    record->ownerId = slotId(slot);
    slot.blocks[b] = data;
    writePosition = newEnd;

    *units = length;
    *status = kBlockLoaded;
    return data;
}

bool loadWholeTable(EndgameSlot &slot) {
    const TableRecord &r = *slot.record;
    if (r.blockShift < 2 || slot.unusable)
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

    auto *data = static_cast<uint16_t *>(checkedCalloc(slot.path, units + 4, 2));
    std::FILE *handle = slot.file->handle;
    if (!seekFile(handle, kArchiveHeaderBytes + 2 * uint64_t(first)) ||
        std::fread(data, 2, units, handle) != units) {
        logLine("Failed to read all blocks (%s)", slot.path);
        std::free(data);
        slot.unusable = 1;
        return false;
    }
    // Blocks of this table already in the ring keep their entries in the
    // array they were read into, so the records can still clear them.
    auto *blocks =
        slot.blocks && !ring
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
    for (uint32_t id = 0; id < egIdTableLength; ++id) {
        EndgameSlot &slot = egIdTable[id];
        if (!slot.record || slot.record->blockShift < 2)
            continue;
        if (id < kFirstFiveManId || (loadAll >= 2 && id < kFirstSixManId))
            loadWholeTable(slot);
    }
}

void forgetBlockCache() {
    std::free(ring);
    for (BlockLoadRec *pool : recordPools)
        std::free(pool);
    recordPools.clear();
    ring = nullptr;
    ringUnits = 0;
    writePosition = 0;
    listHead = nullptr;
    cursor = &listHead;
    freeRecords = nullptr;
}

}  // namespace morvexil

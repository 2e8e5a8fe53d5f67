#include "store/exception_code.h"

#include <algorithm>

#include "store/block_cache.h"
#include "store/library_state.h"

namespace morvexil {

namespace {

// Most significant bit first, over a stream of known length: bytes past the
// end read as zero and are never fetched, and the caller learns from
// `consumed` whether the stream really held the bits it used.
struct BitReader {
    const uint8_t *next;
    const uint8_t *end;
    // The unread bits, left-aligned, so the window can be passed to decodeTableSlot as it stands.
    uint32_t window = 0;
    int32_t valid = 0;
    uint64_t consumed = 0;
    uint64_t available;

    BitReader(const uint8_t *stream, size_t bytes)
        : next(stream), end(stream + bytes), available(uint64_t(bytes) * 8) {
        for (int32_t i = 0; i < 4; ++i)
            window = (window << 8) | fetch();
        valid = 32;
    }
    uint32_t fetch() { return next < end ? *next++ : 0; }
    bool overrun() const { return consumed > available; }

    // n is at most 25, so a refill always keeps the window's 32 bits in use.
    void consume(int32_t n) {
        if (n == 0)
            return;
        window <<= n;
        valid -= n;
        consumed += uint64_t(n);
        while (valid <= 24) {
            // Puts the new byte right below the bits still valid: with 20 valid bits it lands in
            // bits 4 to 11.
            window |= fetch() << (24 - valid);
            valid += 8;
        }
    }
    uint32_t read(int32_t n) {
        // Shifting a 32-bit value by 32 is undefined, hence the separate case for zero bits.
        const uint32_t value = n == 0 ? 0 : window >> (32 - n);
        consume(n);
        return value;
    }
};

void markDamaged(EndgameSlot &slot, const char *what, uint64_t block) {
    logLine("Damaged exception data in %s (block %llu): %s; table no longer used", slot.path,
            (unsigned long long)block, what);
    slot.unusable = 1;
}

}  // namespace

// The description is a 5-bit width, then lengths of that width. A zero length is followed by 3
// bits telling how many more symbols are zero: zero and then 5 leaves six symbols without a code.
bool readCodeLengths(const uint8_t *description, size_t bytes, uint8_t lengths[kSymbols]) {
    std::fill(lengths, lengths + kSymbols, uint8_t(0));
    BitReader in(description, bytes);
    const int32_t width = int32_t(in.read(5));
    // All lengths stay zero here; fillDecodeTable then rejects the code as incomplete.
    if (width == 0)
        return !in.overrun();
    if (width > 24)
        return false;  // no usable length needs that many bits
    for (int32_t i = 0; i < kSymbols;) {
        const uint32_t length = in.read(width);
        // Lengths beyond what the decode table can tell apart are kept as an
        // impossible 255 so that the table build rejects them.
        lengths[i++] = uint8_t(std::min<uint32_t>(length, 255));
        if (length == 0) {
            const int32_t zeros = int32_t(in.read(3));
            i = std::min(i + zeros, kSymbols);
        }
        if (in.overrun())
            return false;
    }
    return !in.overrun();
}

int32_t fillDecodeTable(const uint8_t lengths[kSymbols], uint32_t *table) {
    std::fill(table, table + kDecodeTableEntries, 0u);
    int32_t count[32] = {};
    for (int32_t s = 0; s < kSymbols; ++s) {
        if (lengths[s] > kMaxCodeLength)
            return 2;
        ++count[lengths[s]];
    }
    uint32_t acc = 0;
    for (int32_t length = 31; length >= 1; --length) {
        acc += uint32_t(count[length]);
        if (acc & 1)
            return 1;
        acc /= 2;
    }
    if (acc != 1)
        return 1;

    // Longest codes first, and among equal lengths the higher symbols first,
    // so the longest codes get the values with the most leading zeros.
    int32_t order[kSymbols];
    int32_t used = 0;
    for (int32_t s = 0; s < kSymbols; ++s)
        if (lengths[s] > 0)
            order[used++] = s;
    std::sort(order, order + used, [&](int32_t a, int32_t b) {
        return lengths[a] != lengths[b] ? lengths[a] > lengths[b] : a > b;
    });

    uint64_t code = 0;
    int32_t lastSlot = -1;
    for (int32_t i = 0; i < used; ++i) {
        const int32_t s = order[i];
        const uint32_t length = lengths[s];
        const uint64_t span = uint64_t(1) << (32 - length);
        const int32_t first = decodeTableSlot(uint32_t(code));
        const int32_t last = decodeTableSlot(uint32_t(code + span - 1));
        // A code sharing a table entry with its neighbour is too long for
        // the table to recognise.
        if (first <= lastSlot)
            return 3;
        const RunCode &run = runCodes[s >> 1];
        const uint32_t entry =
            length | (run.extraBits << 5) | (uint32_t(s & 1) << 10) | (run.base << 12);
        for (int32_t t = first; t <= last; ++t)
            table[t] = entry;
        lastSlot = last;
        code += span;
    }
    return 0;
}

int32_t buildDecodeTable(const uint8_t lengths[kSymbols], uint32_t **table) {
    // Built on the stack first, so a rejected code allocates nothing and leaves *table untouched.
    uint32_t scratch[kDecodeTableEntries];
    const int32_t problem = fillDecodeTable(lengths, scratch);
    if (problem != 0)
        return problem;
    *table = static_cast<uint32_t *>(checkedCalloc("huffDecodeTable", kDecodeTableEntries, 4));
    std::copy(scratch, scratch + kDecodeTableEntries, *table);
    return 0;
}

// Each run leads to the next exception, and the last run read decides. Runs 3 and 3 mark positions
// 2 and 5: from position 5, p goes to 2 and then -1, a hit. From position 4 it goes to 1 and then
// -2, past it.
int32_t decodeSubBlock(const uint8_t *list, size_t bytes, uint32_t position,
                       const uint32_t *table) {
    BitReader in(list, bytes);
    int64_t p = position;
    uint32_t entry = 0;
    do {
        // Tested before the lookup, because the zeros supplied past the end would be taken for a
        // code.
        if (in.consumed >= in.available)
            return kDamagedData;
        entry = table[decodeTableSlot(in.window)];
        const int32_t length = int32_t(entry & 31);
        if (length == 0)
            return kDamagedData;
        in.consume(length);
        int64_t run = int64_t(entry >> 12) + 1;
        const int32_t extra = int32_t((entry >> 5) & 31);
        if (extra > 0)
            run += in.read(extra);
        if (in.overrun())
            return kDamagedData;
        p -= run;
    } while (p >= 0);
    return p == -1 ? int32_t((entry >> 10) & 1) : kNoException;
}

bool ensureDecodeTable(EndgameSlot &slot) {
    if (slot.decodeState != 0)
        return slot.decodeState > 0;
    const TableRecord &r = *slot.record;
    const uint64_t imageBytes = uint64_t(slot.source->imageWords) * kImageWordBytes;
    uint8_t lengths[kSymbols];
    if (readCodeLengths(slot.image + r.codeDescriptionOffset, imageBytes - r.codeDescriptionOffset,
                        lengths) &&
        buildDecodeTable(lengths, &slot.decodeTable) == 0) {
        slot.decodeState = 1;
        return true;
    }
    slot.decodeState = -1;
    return false;
}

int32_t doExceptionDecode(EndgameSlot &slot, uint64_t index, int32_t cacheOnly) {
    countInSlot(slot.probes);
    if (slot.unusable)
        return kDamagedData;
    const TableRecord &r = *slot.record;
    if (r.blockShift == kCorrectModel)
        return kNoException;
    if (r.blockShift == kUnverifiedModel)
        return kNotAvailable;
    int32_t status = kBlockLoaded;
    uint32_t units = 0;
    const uint16_t *block = blockLoadData(slot, index, cacheOnly, &status, &units);
    if (status == kBlockEmpty)
        return kNoException;
    if (status == kBlockNotAvailable)
        return kNotAvailable;
    const uint64_t blockNumber = index >> r.blockShift;
    if (status != kBlockLoaded)
        return kDamagedData;

    const uint64_t inBlock = index & ((uint64_t(1) << r.blockShift) - 1);
    const uint64_t subBlock = inBlock >> r.subBlockShift;
    const uint32_t position = uint32_t(index & ((uint64_t(1) << r.subBlockShift) - 1));
    const uint64_t blockBytes = uint64_t(units) * 2;
    const auto *bytes = reinterpret_cast<const uint8_t *>(block);
    if (2 * subBlock + 2 > blockBytes) {
        markDamaged(slot, "sub-block directory shorter than the block's sub-blocks", blockNumber);
        return kDamagedData;
    }
    const uint32_t start = readHalf(bytes + 2 * subBlock);
    if (start == 0)
        return kNoException;
    if (start >= blockBytes) {
        markDamaged(slot, "sub-block list starts past the end of the block", blockNumber);
        return kDamagedData;
    }
    if (!ensureDecodeTable(slot)) {
        markDamaged(slot, "the code-length description is not a usable prefix code", blockNumber);
        return kDamagedData;
    }
    const int32_t result =
        decodeSubBlock(bytes + start, blockBytes - start, position, slot.decodeTable);
    if (result == kDamagedData)
        markDamaged(slot, "an exception list ends before the position it must cover", blockNumber);
    return result;
}

}  // namespace morvexil

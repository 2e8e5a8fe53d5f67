// The run-length Huffman code of the exception lists, from hand-made bit
// streams and from files the writer produced.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "store_fixtures.h"

using namespace morvexil;
using namespace morvexil::test;

namespace {

// Appends bits most significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int32_t used = 8;
    void put(uint32_t value, int32_t count) {
        for (int32_t i = count - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> used);
            ++used;
        }
    }
};

// Code-length description: width, then lengths with runs of zeros.
std::vector<uint8_t> describe(const uint8_t (&lengths)[kSymbols], int32_t width) {
    BitWriter w;
    w.put(uint32_t(width), 5);
    for (int32_t i = 0; i < kSymbols;) {
        w.put(lengths[i], width);
        if (lengths[i] != 0) {
            ++i;
            continue;
        }
        int32_t zeros = 0;
        while (zeros < 7 && i + 1 + zeros < kSymbols && lengths[i + 1 + zeros] == 0)
            ++zeros;
        w.put(uint32_t(zeros), 3);
        i += 1 + zeros;
    }
    return w.bytes;
}

// A three-symbol code: symbol 75 (run code 37, class 1) and symbol 16 (run
// code 8, class 0) of length 2, symbol 1 (run 1, class 1) of length 1.
// Longest codes first, higher symbols first among equals: 75 = 00, 16 = 01, 1 = 1.
void threeSymbolLengths(uint8_t (&lengths)[kSymbols]) {
    std::fill(lengths, lengths + kSymbols, uint8_t(0));
    lengths[1] = 1;
    lengths[16] = 2;
    lengths[75] = 2;
}

}  // namespace

TEST(RunCodes, RunsOfEveryClass) {
    struct Case {
        int32_t code;
        uint32_t smallest, largest;
    };
    const Case cases[] = {{0, 1, 1},   {7, 8, 8},    {8, 9, 12},
                          {9, 13, 16}, {10, 17, 24}, {37, 196609, 262144}};
    for (const Case &c : cases) {
        const RunCode &r = runCodes[c.code];
        EXPECT_EQ(r.base + 1, c.smallest) << "run code " << c.code;
        EXPECT_EQ(r.base + 1 + ((uint32_t(1) << r.extraBits) - 1), c.largest)
            << "run code " << c.code;
    }
    // The codes tile the runs without gaps.
    for (int32_t code = 1; code < kRunCodes; ++code)
        EXPECT_EQ(runCodes[code].base,
                  runCodes[code - 1].base + (uint32_t(1) << runCodes[code - 1].extraBits));
}

TEST(DecodeTable, CompletenessAndLimits) {
    uint32_t table[kDecodeTableEntries];
    struct Case {
        const char *what;
        std::vector<std::pair<int32_t, uint8_t>> lengths;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"one of length 1, two of length 2", {{0, 1}, {5, 2}, {9, 2}}, true},
        {"three of length 2", {{0, 2}, {5, 2}, {9, 2}}, false},
        {"a single symbol", {{3, 1}}, false},
        {"no symbols", {}, false},
        {"over-full", {{0, 1}, {1, 1}, {2, 1}}, false},
        {"fifteen-bit codes",
         {{0, 1},
          {1, 2},
          {2, 3},
          {3, 4},
          {4, 5},
          {5, 6},
          {6, 7},
          {7, 8},
          {8, 9},
          {9, 10},
          {10, 11},
          {11, 12},
          {12, 13},
          {13, 14},
          {14, 15},
          {15, 15}},
         true},
        {"a sixteen-bit code",
         {{0, 1},
          {1, 2},
          {2, 3},
          {3, 4},
          {4, 5},
          {5, 6},
          {6, 7},
          {7, 8},
          {8, 9},
          {9, 10},
          {10, 11},
          {11, 12},
          {12, 13},
          {13, 14},
          {14, 15},
          {15, 16},
          {16, 16}},
         false},
    };
    for (const Case &c : cases) {
        uint8_t lengths[kSymbols] = {};
        for (auto [symbol, length] : c.lengths)
            lengths[symbol] = length;
        EXPECT_EQ(fillDecodeTable(lengths, table) == 0, c.accepted) << c.what;
    }
}

TEST(DecodeSubBlock, HandMadeStream) {
    uint8_t lengths[kSymbols];
    threeSymbolLengths(lengths);
    uint32_t table[kDecodeTableEntries];
    ASSERT_EQ(fillDecodeTable(lengths, table), 0);

    // run 1 class 1 | run 12 (code 8, extra 11) class 0 | run 262144 (code 37, extra all ones) class 1
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    w.put(3, 2);
    w.put(0, 2);
    w.put(0xFFFF, 16);
    const std::vector<uint8_t> &list = w.bytes;
    const struct {
        uint32_t position;
        int32_t expected;
    } cases[] = {{0, 1}, {1, -1}, {11, -1}, {12, 0}, {13, -1}, {262155, -1}, {262156, 1}};
    for (auto c : cases)
        EXPECT_EQ(decodeSubBlock(list.data(), list.size(), c.position, table), c.expected)
            << c.position;
    // Past the last symbol the list has run out: damaged, never a read beyond it.
    EXPECT_EQ(decodeSubBlock(list.data(), list.size(), 262157, table), kDamagedData);
    EXPECT_EQ(decodeSubBlock(list.data(), 2, 262156, table), kDamagedData);
    EXPECT_EQ(decodeSubBlock(list.data(), 0, 0, table), kDamagedData);
}

TEST(CodeLengths, ReadBackWithZeroRuns) {
    uint8_t lengths[kSymbols];
    threeSymbolLengths(lengths);
    const std::vector<uint8_t> description = describe(lengths, 2);
    uint8_t read[kSymbols];
    ASSERT_TRUE(readCodeLengths(description.data(), description.size(), read));
    for (int32_t s = 0; s < kSymbols; ++s)
        EXPECT_EQ(read[s], lengths[s]) << s;
    // Cut short: the reader notices instead of reading on.
    EXPECT_FALSE(readCodeLengths(description.data(), description.size() - 3, read));
    // Width 0: every length 0, which no table accepts.
    const uint8_t none[1] = {0};
    ASSERT_TRUE(readCodeLengths(none, 1, read));
    uint32_t table[kDecodeTableEntries];
    EXPECT_NE(fillDecodeTable(read, table), 0);
}

// Files from the writer: every exception comes back with its class, every
// other index answers "no exception".
TEST(ExceptionDecode, WriterRoundTrip) {
    TempDir dir;
    freshStore();
    std::mt19937_64 random(7);
    std::map<uint64_t, int> truth;
    const uint64_t size = 1 << 20;
    // First and last index of sub-blocks and blocks, runs of every code class.
    for (uint64_t i :
         {0ull, 255ull, 256ull, 4095ull, 4096ull, 4097ull, 4106ull, 4118ull, 5000ull, 8191ull})
        truth[i] = int(i & 1);
    for (int32_t i = 0; i < 3000; ++i)
        truth[random() % (size / 2)] = int(random() & 1);
    // The upper half stays free of exceptions: its blocks have length 0.
    std::vector<std::pair<uint64_t, int>> list(truth.begin(), truth.end());
    writeTables(dir.file("krkp.ztv"), {tableWith("KRKP", size, 12, 8, list)});
    ASSERT_EQ(openZtvFile(dir.file("krkp.ztv").c_str()), 4);
    EndgameSlot *slot = lookupSlot(idOf("KRKP"));
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->record, nullptr);

    int32_t wrong = 0;
    for (auto [index, cls] : truth) {
        wrong += doExceptionDecode(*slot, index, 0) != cls;
        if (index + 1 < size && !truth.count(index + 1))
            wrong += doExceptionDecode(*slot, index + 1, 0) != kNoException;
    }
    for (int32_t i = 0; i < 20000; ++i) {
        const uint64_t index = random() % size;
        const int32_t expected = truth.count(index) ? truth[index] : kNoException;
        wrong += doExceptionDecode(*slot, index, 0) != expected;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(slot->unusable, 0);

    // An empty block answers without any read.
    const int32_t reads = slot->diskReads, hits = slot->cacheHits;
    EXPECT_EQ(doExceptionDecode(*slot, size - 1, 0), kNoException);
    EXPECT_EQ(slot->diskReads, reads);
    EXPECT_EQ(slot->cacheHits, hits);
}

// The longest run: a sub-block of 2^18 positions whose only exception is
// its last position.
TEST(ExceptionDecode, LongestRun) {
    TempDir dir;
    freshStore();
    const uint64_t last = (uint64_t(1) << 18) - 1;
    writeTables(dir.file("kqk.ztv"),
                {tableWith("KQK", uint64_t(1) << 19, 19, 18, {{last, 1}, {last + 3, 0}})});
    ASSERT_EQ(openZtvFile(dir.file("kqk.ztv").c_str()), 3);
    EndgameSlot *slot = lookupSlot(idOf("KQK"));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(doExceptionDecode(*slot, last, 0), 1);
    EXPECT_EQ(doExceptionDecode(*slot, last - 1, 0), kNoException);
    EXPECT_EQ(doExceptionDecode(*slot, 0, 0), kNoException);
    EXPECT_EQ(doExceptionDecode(*slot, last + 3, 0), 0);
    EXPECT_EQ(doExceptionDecode(*slot, last + 1, 0), kNoException);
}

TEST(ExceptionDecode, ModelsWithoutExceptionData) {
    TempDir dir;
    freshStore();
    writeTables(dir.file("models.ztv"), {tableWith("KRK", 1000, kCorrectModel, 0, {}),
                                         tableWith("KQK", 1000, kUnverifiedModel, 0, {})});
    ASSERT_EQ(openZtvFile(dir.file("models.ztv").c_str()), 3);
    EXPECT_EQ(doExceptionDecode(*lookupSlot(idOf("KRK")), 5, 0), kNoException);
    EXPECT_EQ(doExceptionDecode(*lookupSlot(idOf("KQK")), 5, 0), kNotAvailable);
}

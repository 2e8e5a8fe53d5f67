// The ring of exception blocks: filling, wrapping, eviction with its
// counters, cache-only lookups, and whole tables read by the load policy.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include <unistd.h>

#include "store_fixtures.h"

using namespace morvexil;
using namespace morvexil::test;

namespace {

constexpr uint64_t kBlockShift = 10;
constexpr uint64_t kBlocks = 64;

// Dense exceptions so that each block takes a few hundred bytes.
std::map<uint64_t, int> denseExceptions(uint64_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::map<uint64_t, int> truth;
    for (uint64_t i = 0; i < size; i += 1 + random() % 6)
        truth[i] = int(random() & 1);
    return truth;
}

writer::TableSpec denseTable(const char *material, const std::map<uint64_t, int> &truth) {
    return tableWith(material, kBlocks << kBlockShift, kBlockShift, 6,
                     std::vector<std::pair<uint64_t, int>>(truth.begin(), truth.end()));
}

int32_t expected(const std::map<uint64_t, int> &truth, uint64_t index) {
    auto it = truth.find(index);
    return it == truth.end() ? kNoException : it->second;
}

uint32_t blockUnits(const EndgameSlot &slot, uint64_t block) {
    const uint8_t *table = slot.image + uint64_t(slot.record->blockTableIndex) * 4;
    return readWord(table + 4 * (block + 1)) - readWord(table + 4 * block);
}

// The blocks in memory lie inside the ring and never overlap.
void expectDisjointBlocks(const EndgameSlot &slot) {
    std::vector<std::pair<const uint16_t *, const uint16_t *>> spans;
    for (uint64_t b = 0; b < kBlocks; ++b)
        if (slot.blocks[b])
            spans.push_back({slot.blocks[b], slot.blocks[b] + blockUnits(slot, b)});
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first);
}

}  // namespace

TEST(BlockCache, RingWrapsAndEvictsOnlyWhatTheNewBlockNeeds) {
    TempDir dir;
    const uint64_t ringBytes = 4096;
    freshStore(ringBytes);
    const auto truth = denseExceptions(kBlocks << kBlockShift, 3);
    writeTables(dir.file("krprk.ztv"), {denseTable("KRPKR", truth)});
    ASSERT_EQ(openZtvFile(dir.file("krprk.ztv").c_str()), 5);
    EndgameSlot &slot = *lookupSlot(idOf("KRPKR"));
    ASSERT_LT(blockUnits(slot, 0), ringBytes / 2);

    // Fill in order until the next block no longer fits before the end.
    uint64_t position = 0, b = 0;
    std::vector<uint64_t> start;
    while (position + blockUnits(slot, b) < ringBytes / 2) {
        start.push_back(position);
        position += blockUnits(slot, b);
        EXPECT_EQ(doExceptionDecode(slot, b << kBlockShift, 0), expected(truth, b << kBlockShift));
        ++b;
    }
    EXPECT_EQ(slot.diskReads, int32_t(b));
    EXPECT_EQ(slot.released, 0);
    EXPECT_EQ(ringFigures().writePosition, position);

    // The next block goes to the start, forgetting just the blocks it covers.
    const uint64_t newLength = blockUnits(slot, b);
    uint64_t covered = 0;
    while (covered < start.size() && start[covered] < newLength)
        ++covered;
    testing::internal::CaptureStdout();
    EXPECT_EQ(doExceptionDecode(slot, b << kBlockShift, 0), expected(truth, b << kBlockShift));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("blockLoadData wrap around"), std::string::npos);
    EXPECT_EQ(slot.released, int32_t(covered));
    EXPECT_EQ(ringFigures().writePosition, newLength);
    for (uint64_t k = 0; k < start.size(); ++k)
        EXPECT_EQ(slot.blocks[k] != nullptr, k >= covered) << k;

    // A forgotten block is read again: both counters grow.
    const int32_t reads = slot.diskReads, released = slot.released;
    EXPECT_EQ(doExceptionDecode(slot, 1, 0), expected(truth, 1));
    EXPECT_EQ(slot.diskReads, reads + 1);
    EXPECT_GT(slot.released, released);
    expectDisjointBlocks(slot);
}

// Random lookups over a ring a fraction of the table's size: every answer
// right, the counters consistent, the blocks in memory disjoint.
TEST(BlockCache, AnswersStayRightWhileTheRingChurns) {
    TempDir dir;
    freshStore(3000);
    const auto truth = denseExceptions(kBlocks << kBlockShift, 4);
    const auto other = denseExceptions(kBlocks << kBlockShift, 5);
    writeTables(dir.file("two.ztv"), {denseTable("KRPKR", truth), denseTable("KQPKQ", other)});
    ASSERT_EQ(openZtvFile(dir.file("two.ztv").c_str()), 5);
    EndgameSlot &a = *lookupSlot(idOf("KRPKR"));
    EndgameSlot &c = *lookupSlot(idOf("KQPKQ"));
    std::mt19937_64 random(9);
    int32_t wrong = 0;
    for (int32_t i = 0; i < 20000; ++i) {
        const uint64_t index = random() % (kBlocks << kBlockShift);
        if (i & 1)
            wrong += doExceptionDecode(a, index, 0) != expected(truth, index);
        else
            wrong += doExceptionDecode(c, index, 0) != expected(other, index);
    }
    EXPECT_EQ(wrong, 0);
    for (EndgameSlot *slot : {&a, &c}) {
        EXPECT_EQ(slot->probes, 10000);
        EXPECT_EQ(slot->cacheHits + slot->diskReads, slot->probes);  // no empty blocks here
        EXPECT_GT(slot->released, 0);
        EXPECT_EQ(slot->failedReads, 0);
        int32_t inMemory = 0;
        for (uint64_t b = 0; b < kBlocks; ++b)
            inMemory += slot->blocks[b] != nullptr;
        EXPECT_EQ(slot->diskReads - slot->released, inMemory);
        expectDisjointBlocks(*slot);
    }
}

TEST(BlockCache, CacheOnlyLookupsReadNothing) {
    TempDir dir;
    freshStore();
    const auto truth = denseExceptions(kBlocks << kBlockShift, 6);
    writeTables(dir.file("t.ztv"), {denseTable("KRPKR", truth)});
    ASSERT_EQ(openZtvFile(dir.file("t.ztv").c_str()), 5);
    EndgameSlot &slot = *lookupSlot(idOf("KRPKR"));
    EXPECT_EQ(doExceptionDecode(slot, 5000, 1), kNotAvailable);
    EXPECT_EQ(slot.probes, 1);
    EXPECT_EQ(slot.diskReads + slot.cacheHits + slot.released + slot.failedReads, 0);
    EXPECT_EQ(ringFigures().units, 0u);
    // Once the block is in memory a cache-only lookup finds it.
    EXPECT_EQ(doExceptionDecode(slot, 5000, 0), expected(truth, 5000));
    EXPECT_EQ(doExceptionDecode(slot, 5001, 1), expected(truth, 5001));
}

TEST(BlockCache, ABlockLargerThanTheRingIsAFailedRead) {
    TempDir dir;
    freshStore(64);
    const auto truth = denseExceptions(kBlocks << kBlockShift, 7);
    writeTables(dir.file("t.ztv"), {denseTable("KRPKR", truth)});
    ASSERT_EQ(openZtvFile(dir.file("t.ztv").c_str()), 5);
    EndgameSlot &slot = *lookupSlot(idOf("KRPKR"));
    EXPECT_EQ(doExceptionDecode(slot, 0, 0), kNotAvailable);
    EXPECT_EQ(slot.failedReads, 1);
}

// A cache budget the machine cannot give (ZTV_RAMUSAGE allows 64 GB) gets
// the largest share of it that it can: answers stay right, and the process
// does not end at the first block.
TEST(BlockCache, ABudgetBeyondMemoryGetsASmallerRing) {
    TempDir dir;
    const uint64_t impossible = uint64_t(1) << 62;
    freshStore(impossible);
    const auto truth = denseExceptions(kBlocks << kBlockShift, 8);
    writeTables(dir.file("t.ztv"), {denseTable("KRPKR", truth)});
    ASSERT_EQ(openZtvFile(dir.file("t.ztv").c_str()), 5);
    EndgameSlot &slot = *lookupSlot(idOf("KRPKR"));
    for (uint64_t index = 0; index < (kBlocks << kBlockShift); index += 997)
        EXPECT_EQ(doExceptionDecode(slot, index, 0), expected(truth, index)) << index;
    EXPECT_GT(ringFigures().units, 0u);
    EXPECT_LT(ringFigures().units, impossible / 2);
    EXPECT_EQ(slot.failedReads, 0);
    forgetBlockCache();
}

// Four-man tables are read whole whatever the policy; five-man tables with
// a policy of 2 or more. A file whose other table still reads blocks keeps
// its handle open.
TEST(BlockCache, LoadPolicyReadsWholeTables) {
    const auto small = denseExceptions(kBlocks << kBlockShift, 8);
    const auto large = denseExceptions(kBlocks << kBlockShift, 9);
    for (int32_t loadAll : {0, 1, 2}) {
        SCOPED_TRACE(loadAll);
        TempDir dir;
        freshStore(4096);
        writeTables(dir.file("t.ztv"), {denseTable("KRKP", small), denseTable("KRPKR", large)});
        ASSERT_EQ(openZtvFile(dir.file("t.ztv").c_str()), 5);
        applyLoadPolicy(loadAll);
        EndgameSlot &four = *lookupSlot(idOf("KRKP"));
        EndgameSlot &five = *lookupSlot(idOf("KRPKR"));
        EXPECT_EQ(four.file, nullptr);
        ASSERT_NE(four.blocks, nullptr);
        EXPECT_EQ(five.file == nullptr, loadAll >= 2);
        EXPECT_EQ(four.source->handle == nullptr, loadAll >= 2);

        int32_t wrong = 0;
        for (uint64_t index = 0; index < (kBlocks << kBlockShift); index += 7) {
            wrong += doExceptionDecode(four, index, 1) != expected(small, index);
            wrong += doExceptionDecode(five, index, 0) != expected(large, index);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(four.diskReads, 0);
        EXPECT_EQ(five.diskReads == 0, loadAll >= 2);
        EXPECT_EQ(five.failedReads, 0);
    }
}

// A file that shrinks after it was catalogued: a block read fails softly
// (counted, answer not verified, tried again next time); a whole-table load
// fails loudly and leaves the table unusable, without ending the process.
TEST(BlockCache, ReadFailuresAfterTheFileShrank) {
    const auto truth = denseExceptions(kBlocks << kBlockShift, 10);
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole table" : "one block");
        TempDir dir;
        freshStore(4096);
        const std::string path = dir.file("t.ztv");
        writeTables(path, {denseTable(whole ? "KRKP" : "KRPKR", truth)});
        ASSERT_GT(openZtvFile(path.c_str()), 0);
        ASSERT_EQ(truncate(path.c_str(), 400), 0);
        EndgameSlot &slot = *lookupSlot(idOf(whole ? "KRKP" : "KRPKR"));
        testing::internal::CaptureStdout();
        if (whole)
            applyLoadPolicy(0);
        const int32_t answer = doExceptionDecode(slot, 40000, 0);
        const std::string output = testing::internal::GetCapturedStdout();
        if (whole) {
            EXPECT_NE(output.find("Failed to read all blocks (" + path + ")"), std::string::npos)
                << output;
            EXPECT_EQ(slot.unusable, 1);
            EXPECT_EQ(answer, kDamagedData);
        } else {
            EXPECT_NE(output.find("Failed to read ["), std::string::npos) << output;
            EXPECT_EQ(answer, kNotAvailable);
            EXPECT_EQ(slot.failedReads, 1);
            EXPECT_EQ(slot.unusable, 0);
            EXPECT_EQ(doExceptionDecode(slot, 40000, 0), kNotAvailable);
            EXPECT_EQ(slot.failedReads, 2);
        }
    }
}

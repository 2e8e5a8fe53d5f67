// The large tables (transposition table, pawn hash): they read as zero
// when allocated and after every clear, and they keep their memory. A
// clear that handed the pages back would leave a new game to fault every
// page in again during its first search; here every page must be in
// memory from the allocation on, and stay there through each clear.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/large_table.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

struct TableCase {
    std::string name;
    std::size_t bytes;
};

void PrintTo(const TableCase &c, std::ostream *out) { *out << c.name; }

// Sizes as the engine asks for them: entries of 24 or 32 bytes times
// 2^e + 3, below and above the 2 MB of a huge page.
const TableCase kTables[] = {
    {"OneHugePageLess", ((std::size_t{1} << 14) + 3) * 24},
    {"PawnHash", ((std::size_t{1} << 17) + 3) * 32},
    {"TranspositionTable", ((std::size_t{1} << 19) + 3) * 24},
};

class LargeTable : public testing::TestWithParam<TableCase> {
protected:
    void SetUp() override {
        table_ = static_cast<unsigned char *>(allocate_large_table(bytes()));
        ASSERT_NE(table_, nullptr);
    }
    void TearDown() override { release_large_table(table_, bytes()); }

    std::size_t bytes() const { return GetParam().bytes; }

    bool all_zero() const {
        for (std::size_t i = 0; i < bytes(); i += 4093)
            if (table_[i] != 0)
                return false;
        return table_[bytes() - 1] == 0;
    }

    // Pages of the table that are not in memory (0 where the system cannot
    // tell).
    std::size_t pages_out() const {
#if defined(__linux__)
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((bytes() + page - 1) / page);
        if (mincore(table_, bytes(), resident.data()) != 0)
            return 0;
        std::size_t out = 0;
        for (unsigned char r : resident)
            out += (r & 1) == 0;
        return out;
#else
        return 0;
#endif
    }

    unsigned char *table_ = nullptr;
};

TEST_P(LargeTable, ReadsZeroWhenAllocatedAndAfterEveryClear) {
    EXPECT_TRUE(all_zero());
    for (int round = 0; round < 2; ++round) {
        std::memset(table_, 0xA5, bytes());
        clear_large_table(table_, bytes());
        EXPECT_TRUE(all_zero()) << "round " << round;
    }
}

TEST_P(LargeTable, KeepsEveryPageInMemoryThroughClears) {
    EXPECT_EQ(pages_out(), 0u) << "after the allocation";
    for (int round = 0; round < 2; ++round) {
        std::memset(table_, 0x5A, bytes());
        clear_large_table(table_, bytes());
        EXPECT_EQ(pages_out(), 0u) << "after clear " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeTable, testing::ValuesIn(kTables),
                         [](const testing::TestParamInfo<TableCase> &info) {
                             return info.param.name;
                         });

TEST(LargeTableSize, NoBytesIsNoTable) { EXPECT_EQ(allocate_large_table(0), nullptr); }

}  // namespace

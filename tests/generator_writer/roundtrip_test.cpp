// Files written by the writer and read back through the library's own
// catalogue, block cache and exception decoder: every index must answer
// exactly the class it was written with, or "no exception".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "rules/probe_board.h"
#include "rules/rule_model.h"
#include "store/block_cache.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "writer/run_length_code.h"
#include "writer/ztv_writer.h"

using namespace morvexil;
using writer::TableSpec;

namespace {

class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/ztv-roundtrip-XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void freshLibrary(uint64_t ringBytes) {
    forgetCatalogue();
    forgetBlockCache();
    setCacheBudgetBytes(ringBytes);
    library.verboseFlag = 0;
}

TableSpec table(const char *material, uint8_t blockShift, uint8_t subBlockShift) {
    TableSpec t;
    t.endgameId = uint32_t(writer::endgameIdForMaterial(material));
    t.model = writer::RuleModel::constant(writer::positionLeaf(2));
    t.blockShift = blockShift;
    t.subBlockShift = subBlockShift;
    return t;
}

// Exceptions at the first and the last position of every sub-block, except
// in blocks [emptyFrom, emptyTo), which stay without any.
void firstAndLast(TableSpec &t, uint64_t emptyFrom, uint64_t emptyTo) {
    t.indexCount = writer::indexCountForEndgameId(t.endgameId);
    uint64_t sub = uint64_t(1) << t.subBlockShift;
    for (uint64_t i = 0; i < t.indexCount; i += sub) {
        uint64_t block = i >> t.blockShift;
        if (block >= emptyFrom && block < emptyTo)
            continue;
        t.exceptions.add(i, int(block & 1));
        if (sub > 1 && i + sub - 1 < t.indexCount)
            t.exceptions.add(i + sub - 1, int(~block & 1));
    }
}

// Runs of every run code, each code with its shortest and its longest run,
// in sub-blocks of 2^18 positions.
void everyRunClass(TableSpec &t) {
    t.indexCount = writer::indexCountForEndgameId(t.endgameId);
    std::vector<uint32_t> runs;
    for (int code = 0; code < writer::kRunCodeCount; ++code) {
        uint32_t first = writer::runCodeBase(code) + 1;
        runs.push_back(first);
        uint32_t last = first + (uint32_t(1) << writer::runCodeExtraBits(code)) - 1;
        if (last != first)
            runs.push_back(last);
    }
    const uint64_t sub = uint64_t(1) << t.subBlockShift;
    uint64_t subStart = 0;
    int64_t previous = -1;  // position inside the current sub-block
    int cls = 0;
    for (uint32_t run : runs) {
        if (previous + int64_t(run) >= int64_t(sub)) {
            subStart += sub;
            previous = -1;
        }
        previous += run;
        t.exceptions.add(subStart + uint64_t(previous), cls);
        cls ^= 1;
    }
}

void randomExceptions(TableSpec &t, double share, uint64_t seed) {
    t.indexCount = writer::indexCountForEndgameId(t.endgameId);
    std::mt19937_64 rng(seed);
    uint64_t threshold = uint64_t(share * double(UINT64_MAX));
    for (uint64_t i = 0; i < t.indexCount; ++i)
        if (rng() < threshold)
            t.exceptions.add(i, int(rng() & 1));
}

// Compares every index of [from, to) with what was written.
void expectExceptions(EndgameSlot &slot, const TableSpec &t, uint64_t from, uint64_t to,
                      const char *where) {
    std::map<uint64_t, int> written;
    for (size_t i = 0; i < t.exceptions.size(); ++i)
        if (t.exceptions.index(i) >= from && t.exceptions.index(i) < to)
            written[t.exceptions.index(i)] = t.exceptions.cls(i);
    uint64_t mismatches = 0;
    for (uint64_t index = from; index < to; ++index) {
        auto found = written.find(index);
        int32_t expected = found == written.end() ? kNoException : found->second;
        int32_t got = doExceptionDecode(slot, index, 0);
        if (got != expected && ++mismatches <= 5)
            ADD_FAILURE() << where << ": index " << index << " gave " << got << ", written "
                          << expected;
    }
    EXPECT_EQ(mismatches, 0u) << where;
}

}  // namespace

TEST(RoundTrip, EveryIndexAnswersTheClassItWasWrittenWith) {
    Folder folder;
    freshLibrary(uint64_t(1) << 16);  // a small ring, so blocks come and go

    std::vector<TableSpec> tables;
    tables.push_back(table("KRK", 10, 5));  // first and last of each sub-block, empty blocks 3..5
    firstAndLast(tables.back(), 3, 6);
    tables.push_back(table("KRKP", 18, 18));  // every run class
    everyRunClass(tables.back());
    tables.push_back(table("KPK", 12, 4));  // dense
    randomExceptions(tables.back(), 0.3, 1);
    tables.push_back(table("KQK", 4, 0));  // one position per sub-block
    randomExceptions(tables.back(), 0.1, 2);
    tables.push_back(table("KQKR", 9, 9));  // sub-block = block, sparse
    randomExceptions(tables.back(), 0.0005, 3);
    tables.push_back(table("KRKN", 6, 3));  // just one exception, at the very last index
    tables.back().indexCount = writer::indexCountForEndgameId(tables.back().endgameId);
    tables.back().exceptions.add(tables.back().indexCount - 1, 1);
    tables.push_back(table("KBK", 8, 2));  // one at index 0
    tables.back().indexCount = writer::indexCountForEndgameId(tables.back().endgameId);
    tables.back().exceptions.add(0, 1);

    // Two files, so records of both a shared and a separate image are read.
    std::vector<TableSpec> second(std::make_move_iterator(tables.begin() + 5),
                                  std::make_move_iterator(tables.end()));
    tables.resize(5);
    writer::FileLayout layout;
    writer::WriteStatus status = writer::writeZtvFile(folder.file("a.ztv"), tables, &layout);
    ASSERT_TRUE(status.ok) << status.message;
    status = writer::writeZtvFile(folder.file("b.ztv"), second);
    ASSERT_TRUE(status.ok) << status.message;
    ASSERT_EQ(openZtvFile(folder.file("a.ztv").c_str()), 4);
    ASSERT_EQ(openZtvFile(folder.file("b.ztv").c_str()), 4);
    for (TableSpec &t : second)
        tables.push_back(std::move(t));

    for (const TableSpec &t : tables) {
        std::string name = writer::materialForEndgameId(t.endgameId);
        EndgameSlot *slot = lookupSlot(t.endgameId);
        ASSERT_TRUE(slot && slot->record) << name;
        ASSERT_EQ(slot->record->blockShift, t.blockShift) << name;
        // The run classes lie in the first few sub-blocks; elsewhere a sample.
        uint64_t end = std::min<uint64_t>(t.indexCount, 1600000);
        expectExceptions(*slot, t, 0, end, (name + " through the ring").c_str());
        if (end < t.indexCount)
            expectExceptions(*slot, t, t.indexCount - 5000, t.indexCount, name.c_str());
        if (t.blockShift == 10) {
            // Blocks without exceptions are stored with length 0.
            const TableRecord &r = *slot->record;
            const uint8_t *blockTable = slot->image + uint64_t(r.blockTableIndex) * 4;
            for (uint64_t b = 3; b < 6; ++b)
                EXPECT_EQ(readWord(blockTable + 4 * b), readWord(blockTable + 4 * b + 4));
        }
    }
    // The same answers once the tables are read whole.
    for (const TableSpec &t : tables) {
        EndgameSlot *slot = lookupSlot(t.endgameId);
        ASSERT_TRUE(loadWholeTable(*slot));
        std::string where = writer::materialForEndgameId(t.endgameId) + " read whole";
        expectExceptions(*slot, t, 0, std::min<uint64_t>(t.indexCount, 300000), where.c_str());
    }
}

TEST(RoundTrip, AutomaticShiftsOfALargeTableReadBack) {
    Folder folder;
    freshLibrary(uint64_t(1) << 20);
    std::vector<TableSpec> tables{table("KRKP", writer::kAutoBlockShift, 0)};
    randomExceptions(tables[0], 0.02, 4);
    ASSERT_TRUE(writer::writeZtvFile(folder.file("krkp.ztv"), tables).ok);
    ASSERT_EQ(openZtvFile(folder.file("krkp.ztv").c_str()), 4);
    EndgameSlot *slot = lookupSlot(tables[0].endgameId);
    ASSERT_TRUE(slot && slot->record);
    EXPECT_GE(slot->record->blockShift, 2);
    tables[0].blockShift = slot->record->blockShift;
    expectExceptions(*slot, tables[0], 0, 400000, "KRKP start");
    expectExceptions(*slot, tables[0], 7000000, 7400000, "KRKP middle");
}

TEST(RoundTrip, DamagedVariantsAreRefusedOrAnsweredWithoutHarm) {
    Folder folder;
    std::vector<TableSpec> tables{table("KRKP", 12, 5), table("KQK", 1, 0)};
    randomExceptions(tables[0], 0.05, 5);
    tables[0].model.set(0,
                        writer::node({12}, writer::node({13}, writer::leaf(8), writer::leaf(16)),
                                     writer::node({0, 76, 47}, writer::leaf(0), writer::leaf(8))));
    std::vector<uint8_t> good;
    writer::FileLayout layout;
    ASSERT_TRUE(writer::buildZtvFile(tables, good, &layout).ok);
    std::vector<writer::DamagedFile> variants = writer::damagedVariants(good, layout);
    for (uint64_t seed = 0; seed < 100; ++seed) {
        writer::DamagedFile d{"mutation " + std::to_string(seed), good};
        writer::mutateFile(d.bytes, seed);
        variants.push_back(std::move(d));
    }
    ProbeBoard board;
    clearProbeBoard(board);
    addMan(board, kWhiteKing, 4);
    addMan(board, kWhitePawn, 12);
    addMan(board, kWhiteRook, 0);
    addMan(board, kBlackKing, 60);
    deriveBoard(board);
    for (const writer::DamagedFile &d : variants) {
        SCOPED_TRACE(d.name);
        freshLibrary(uint64_t(1) << 16);
        std::string path = folder.file("damaged.ztv");
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!d.bytes.empty()) {
            ASSERT_EQ(std::fwrite(d.bytes.data(), 1, d.bytes.size(), f), d.bytes.size());
        }
        std::fclose(f);
        openZtvFile(path.c_str());
        for (uint32_t id = 0; id <= kLargestEndgameId; ++id) {
            EndgameSlot *slot = lookupSlot(id);
            if (!slot || !slot->record)
                continue;
            // Trees and programs of a catalogued record walk to a leaf or
            // report damage.
            const TableRecord &r = *slot->record;
            ModelArea area{slot->image, uint64_t(slot->source->imageWords) * 4, r.bytecodeOffset};
            for (int root = 0; root < kTreeRoots; ++root) {
                int32_t leaf = evaluateTree(board, area, r.roots[root]);
                ASSERT_TRUE((leaf >= 0 && leaf <= kLargestLeaf) || leaf == kDamagedModel) << leaf;
            }
            uint64_t size = slot->record->blockShift >= 2
                                ? blockCount(*slot->record) << slot->record->blockShift
                                : 1000;
            std::mt19937_64 rng(id);
            for (int k = 0; k < 300; ++k) {
                int32_t e = doExceptionDecode(*slot, rng() % std::max<uint64_t>(size, 1), 0);
                ASSERT_TRUE(e >= kDamagedData && e <= 1) << e;
            }
        }
    }
}

TEST(RoundTrip, SixManTableWithIndicesBeyond32Bits) {
    Folder folder;
    freshLibrary(uint64_t(1) << 20);
    std::vector<TableSpec> tables{table("KQRBKN", 20, 12)};
    TableSpec &t = tables[0];
    t.indexCount = writer::indexCountForEndgameId(t.endgameId);
    ASSERT_GT(t.indexCount, uint64_t(1) << 32);
    std::vector<uint64_t> probes{0,
                                 (uint64_t(1) << 32) - 1,
                                 uint64_t(1) << 32,
                                 (uint64_t(1) << 32) + 4097,
                                 t.indexCount / 2,
                                 t.indexCount - 1};
    for (uint64_t i : probes)
        t.exceptions.add(i, int(i & 1));
    ASSERT_TRUE(writer::writeZtvFile(folder.file("six.ztv"), tables).ok);
    ASSERT_EQ(openZtvFile(folder.file("six.ztv").c_str()), 6);
    EndgameSlot *slot = lookupSlot(t.endgameId);
    ASSERT_TRUE(slot && slot->record);
    // Six-man records count blocks, not indices.
    EXPECT_EQ(slot->record->size, writer::blockCountFor(t.indexCount, 20));
    auto listed = [&](uint64_t i) {
        return std::find(probes.begin(), probes.end(), i) != probes.end();
    };
    for (uint64_t i : probes) {
        EXPECT_EQ(doExceptionDecode(*slot, i, 0), int32_t(i & 1)) << i;
        for (uint64_t n : {i - 1, i + 1}) {
            if (n < t.indexCount && !listed(n)) {
                EXPECT_EQ(doExceptionDecode(*slot, n, 0), kNoException) << n;
            }
        }
    }
}

// Directory scan, file checks and the endgame-id catalogue, including
// damaged files: each gets a clear message and none may crash the reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/sha256.h"
#include "damaged_files.h"
#include "morvexil.h"
#include "store_fixtures.h"
#include "test_boards.h"

using namespace morvexil;
using namespace morvexil::test;

namespace {

// A file with one table of exceptions (material `table`) and one without.
// The five-man table spans its whole index space, as a real one does, so
// its blocks lie far apart in the file.
struct GoodFile {
    const char *table;
    uint64_t indices;
    uint8_t blockShift, subBlockShift;
    uint64_t exceptionStep;
};
constexpr GoodFile kFourMan{"KRKP", 400000, 14, 9, 97};
constexpr GoodFile kFiveMan{"KRPKR", 710148096, 22, 12, 1000003};

std::vector<uint8_t> goodFile(writer::FileLayout &layout, const GoodFile &g = kFourMan) {
    std::vector<std::pair<uint64_t, int>> exceptions;
    for (uint64_t i = 0, n = 0; i < g.indices / 2; i += g.exceptionStep, ++n)
        exceptions.push_back({i, int(n & 1)});
    std::vector<writer::TableSpec> tables = {
        tableWith(g.table, g.indices, g.blockShift, g.subBlockShift, exceptions),
        tableWith("KQK", 5000, kCorrectModel, 0, {})};
    std::vector<uint8_t> bytes;
    writer::WriteStatus status = writer::buildZtvFile(tables, bytes, &layout);
    EXPECT_TRUE(status.ok) << status.message;
    return bytes;
}

void PrintTo(const GoodFile &g, std::ostream *os) { *os << g.table; }

}  // namespace

TEST(EndgameId, ExamplesAndEveryMaterialRoundTrips) {
    auto idOfMen = [](std::initializer_list<Man> men) {
        const ProbeBoard b = boardOf(men);
        return constructZtVId(&b);
    };
    EXPECT_EQ(idOfMen({{kWhiteKing, 0}, {kBlackKing, 63}, {kWhiteRook, 5}}), 8u);
    EXPECT_EQ(idOfMen({{kWhiteKing, 0}, {kBlackKing, 63}, {kWhiteQueen, 5}}), 9u);
    EXPECT_EQ(idOfMen({{kWhiteKing, 0}, {kBlackKing, 63}, {kWhitePawn, 13}}), 5u);
    EXPECT_EQ(idOfMen({{kWhiteKing, 0}, {kBlackKing, 63}, {kWhiteRook, 5}, {kBlackPawn, 50}}), 65u);

    int32_t materials = 0;
    for (uint32_t id = 0; id <= kLargestEndgameId + 10; ++id) {
        int32_t counts[kPieceCodes];
        if (!materialOfEndgameId(id, counts))
            continue;
        ++materials;
        ProbeBoard b{};
        std::copy(counts, counts + kPieceCodes, b.counts);
        EXPECT_EQ(constructZtVId(&b), id);
        const int32_t men = menOfEndgameId(id);
        EXPECT_EQ(men <= 4, id < kFirstFiveManId) << id;
        EXPECT_EQ(men == 6, id >= kFirstSixManId) << id;
    }
    // Up to four men besides the kings, split between the colours in every
    // way, each side's men a multiset of five kinds.
    int32_t expected = 0;
    auto multisets = [](int32_t n) { return (n + 4) * (n + 3) * (n + 2) * (n + 1) / 24; };
    for (int32_t men = 0; men <= 4; ++men)
        for (int32_t black = 0; black <= men && black <= 3; ++black)
            expected += multisets(men - black) * multisets(black);
    EXPECT_EQ(materials, expected);
}

TEST(Catalogue, ScanRegistersTablesAndLaterFilesWin) {
    TempDir dir;
    freshStore();
    // A file with two tables; the larger men count is returned.
    writeTables(dir.file("a.ztv"), {tableWith("KQK", 100, kCorrectModel, 0, {}),
                                    tableWith("KRKP", 100, kCorrectModel, 0, {})});
    writeTables(dir.file("b.ZTV"), {tableWith("KQK", 100, kUnverifiedModel, 0, {})});
    writeBytes(dir.file("notes.txt"), {1, 2, 3});
    mkdir(dir.file("sub.ztv").c_str(), 0755);

    EXPECT_EQ(scanDirectory(dir.path().c_str()), 4);
    ASSERT_NE(lookupSlot(idOf("KRKP")), nullptr);
    EXPECT_NE(lookupSlot(idOf("KRKP"))->record, nullptr);
    // b.ZTV sorts after a.ztv, so its KQK answers.
    EXPECT_EQ(lookupSlot(idOf("KQK"))->record->blockShift, kUnverifiedModel);
    EXPECT_STREQ(lookupSlot(idOf("KQK"))->path, dir.file("b.ZTV").c_str());

    // Missing and empty directories, backslashes and trailing separators.
    TempDir empty;
    EXPECT_EQ(scanDirectory((dir.path() + "/missing").c_str()), 0);
    EXPECT_EQ(scanDirectory(empty.path().c_str()), 0);
    std::string backslashed = dir.path() + "\\";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    freshStore();
    EXPECT_EQ(scanDirectory(backslashed.c_str()), 4);
}

TEST(Catalogue, ArrayGrowsToTwiceTheId) {
    TempDir dir;
    freshStore();
    writeTables(dir.file("kqk.ztv"), {tableWith("KQK", 100, kCorrectModel, 0, {})});
    ASSERT_EQ(openZtvFile(dir.file("kqk.ztv").c_str()), 3);
    EXPECT_EQ(catalogue.egIdTableLength, 18u);
    EXPECT_NE(lookupSlot(17), nullptr);
    EXPECT_EQ(lookupSlot(17)->record, nullptr);
    EXPECT_EQ(lookupSlot(18), nullptr);
}

// Every kind of damage the writer knows: no crash, no read outside the
// file, and for the damage the catalogue can see, a message naming it; a
// five-man table as a four-man one.
class DamagedFiles : public testing::TestWithParam<GoodFile> {};

TEST_P(DamagedFiles, AreRejectedWithAClearMessage) {
    const GoodFile &g = GetParam();
    writer::FileLayout layout;
    const std::vector<uint8_t> good = goodFile(layout, g);
    const std::vector<writer::DamagedFile> variants = writer::damagedVariants(good, layout);
    ASSERT_GT(variants.size(), 20u);

    // Damage seen while cataloguing: the message and no table.
    const std::map<std::string, std::string> rejected = {
        {"empty file", "[arcHead]"},
        {"header cut short", "[arcHead]"},
        {"image cut short", "File read error"},
        {"wrong magic", "Not a valid ztv"},
        {"word count larger than the file", "File read error"},
        {"word count near 2^32", "File read error"},
        {"table count beyond the image", "do not fit"},
        {"table count 65535", "do not fit"},
        {"endgame id 0", "no material"},
        {"endgame id 2^32-1", "no material"},
        {"endgame id of no material", "no material"},
        {"size 0", "size 0"},
        {"size 2^32-1", "block table"},
        {"bytecode offset outside the image", "bytecode offset"},
        {"root outside the image", "root"},
        {"root 2^32-1", "root"},
        {"exception map with value 3", "exception map"},
        {"block shift 32", "shift"},
        {"block shift 255", "shift"},
        {"sub-block shift above block shift", "shift"},
        {"sub-block shift 40", "shift"},
        {"code description outside the image", "code description"},
        {"block table outside the image", "block table"},
        {"block table running past the image", "block table"},
        {"block offsets out of order", "starts before"},
        {"last block past the end of the file", "past the end of the file"},
        {"blocks cut short", "past the end of the file"},
    };
    // Damage seen only when the exception data is used.
    const std::map<std::string, std::string> damagedInUse = {
        {"directory entry past its block", "Damaged exception data"},
        {"directory entry at the block's last byte", "Damaged exception data"},
        {"code longer than 15 bits", "usable prefix code"},
        {"incomplete code", "usable prefix code"},
        {"over-full code", "usable prefix code"},
        {"single code word", "usable prefix code"},
        {"no code words", "usable prefix code"},
        {"code lengths of 31 bits", "usable prefix code"},
        {"code description at the image's last byte", "usable prefix code"},
    };
    const uint32_t id = idOf(g.table);
    int32_t checked = 0;
    for (const writer::DamagedFile &variant : variants) {
        SCOPED_TRACE(variant.name);
        TempDir dir;
        freshStore();
        writeBytes(dir.file("t.ztv"), variant.bytes);
        testing::internal::CaptureStdout();
        openZtvFile(dir.file("t.ztv").c_str());
        EndgameSlot *slot = lookupSlot(id);
        if (slot && slot->record) {
            for (uint64_t index = 0; index < g.indices; index += g.indices / 1200 + 1)
                doExceptionDecode(*slot, index, 0);
            for (uint64_t index = 0; index < 2000; ++index)
                doExceptionDecode(*slot, index, 0);
        }
        const std::string output = testing::internal::GetCapturedStdout();
        if (auto it = rejected.find(variant.name); it != rejected.end()) {
            ++checked;
            EXPECT_NE(output.find(it->second), std::string::npos) << output;
            EXPECT_TRUE(!slot || !slot->record);
            // The table report names it too, verbose or not: the engine logs
            // those lines at start-up.
            library.verboseFlag = 0;
            const std::string summary = makeZtvSummary();
            library.verboseFlag = 1;
            const std::size_t line = summary.find("t.ztv" ZTV_DROPPED_TABLE_MARK);
            ASSERT_NE(line, std::string::npos) << summary;
            EXPECT_NE(summary.find(it->second, line), std::string::npos) << summary;
        } else if (auto used = damagedInUse.find(variant.name); used != damagedInUse.end()) {
            ++checked;
            // The damage may also break what the catalogue checks (a byte
            // written at the image's end can land in the block table).
            if (output.find("Damaged table record") != std::string::npos)
                continue;
            EXPECT_NE(output.find(used->second), std::string::npos) << output;
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->unusable, 1);
        }
    }
    EXPECT_GE(checked, 30);  // the rest (trees, programs, plausible lists) only must not crash
}

INSTANTIATE_TEST_SUITE_P(Tables, DamagedFiles, testing::Values(kFourMan, kFiveMan),
                         [](const testing::TestParamInfo<GoodFile> &info) {
                             return std::string(info.param.indices > 100000000 ? "FiveMan"
                                                                               : "FourMan");
                         });

// A five-man table is read whole only with loadAll 2 and answers alike
// either way; cut short, it is refused (the other table of its file stays).
TEST(Catalogue, FiveManFilesAreReadWholeOnlyWhenAskedAndRefusedWhenCutShort) {
    writer::FileLayout layout;
    const std::vector<uint8_t> good = goodFile(layout, kFiveMan);
    for (int32_t loadAll : {0, 2}) {
        SCOPED_TRACE(loadAll);
        TempDir dir;
        freshStore();
        writeBytes(dir.file("t.ztv"), good);
        testing::internal::CaptureStdout();
        ASSERT_EQ(openZtvFile(dir.file("t.ztv").c_str()), 5);
        applyLoadPolicy(loadAll);
        testing::internal::GetCapturedStdout();
        EndgameSlot *slot = lookupSlot(idOf(kFiveMan.table));
        ASSERT_TRUE(slot && slot->record);
        EXPECT_EQ(slot->wholeTable != nullptr, loadAll >= 2);
        EXPECT_EQ(doExceptionDecode(*slot, 0, 0), 0);
        EXPECT_EQ(doExceptionDecode(*slot, 1, 0), -1);
        EXPECT_EQ(doExceptionDecode(*slot, kFiveMan.exceptionStep, 0), 1);

        TempDir cut;
        freshStore();
        writeBytes(cut.file("t.ztv"), std::vector<uint8_t>(good.begin(), good.end() - 1000));
        testing::internal::CaptureStdout();
        const int32_t men = openZtvFile(cut.file("t.ztv").c_str());
        applyLoadPolicy(loadAll);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(men, 3);  // the KQK table of the file stays
        EXPECT_NE(output.find("past the end of the file"), std::string::npos) << output;
        slot = lookupSlot(idOf(kFiveMan.table));
        EXPECT_TRUE(!slot || !slot->record);
    }
}

namespace {

void writeManifestText(const TempDir &dir, const std::string &text) {
    writeBytes(dir.file("MANIFEST.sha256"), std::vector<uint8_t>(text.begin(), text.end()));
}

std::string manifestLine(const TempDir &dir, const std::string &name) {
    std::string digest;
    EXPECT_TRUE(sha256_of_file(dir.file(name).c_str(), digest)) << name;
    return digest + "  " + name + "\n";
}

bool hasTable(const char *material) {
    const EndgameSlot *slot = lookupSlot(idOf(material));
    return slot && slot->record;
}

}  // namespace

// A table whose bytes differ from its folder's MANIFEST.sha256 is never
// catalogued, so no probe, nor a recursive probe from another table, can
// read it; tables that nothing checks are named in the report. One byte
// added at the end of KRKP is damage no header check can see.
TEST(Catalogue, TablesAreHeldAgainstTheFoldersManifest) {
    TempDir dir;
    writeTables(dir.file("KQK.ztv"), {tableWith("KQK", 100, kCorrectModel, 0, {})});
    writeTables(dir.file("KRKP.ztv"), {tableWith("KRKP", 100, kCorrectModel, 0, {})});
    writeTables(dir.file("KRK.ztv"), {tableWith("KRK", 100, kCorrectModel, 0, {})});
    const std::string intact = manifestLine(dir, "KQK.ztv") + manifestLine(dir, "KRKP.ztv");
    std::FILE *krkp = std::fopen(dir.file("KRKP.ztv").c_str(), "ab");
    ASSERT_NE(krkp, nullptr);
    std::fputc(0, krkp);
    std::fclose(krkp);

    struct Case {
        const char *name;
        std::string manifest;  // "" for none; "/" makes MANIFEST.sha256 a folder
        bool krkp;             // KRKP catalogued
        std::vector<std::string> reportLines;
    };
    const std::string folder = dir.path();
    const Case cases[] = {
        {"no manifest",
         "",
         true,
         {folder + ZTV_UNCHECKED_TABLES_MARK +
          "no MANIFEST.sha256 beside the tables, they are used unchecked"}},
        {"altered table",
         intact,
         false,
         {"KRKP.ztv" ZTV_DROPPED_TABLE_MARK
          "altered (its checksum differs from MANIFEST.sha256); table not used",
          "KRK.ztv" ZTV_UNCHECKED_TABLES_MARK "not listed in MANIFEST.sha256, used unchecked"}},
        {"unreadable manifest",
         "/",
         true,
         {folder + ZTV_UNCHECKED_TABLES_MARK +
          "MANIFEST.sha256 cannot be read, the tables are used unchecked"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(dir.file("MANIFEST.sha256").c_str());
        rmdir(dir.file("MANIFEST.sha256").c_str());
        if (c.manifest == "/")
            mkdir(dir.file("MANIFEST.sha256").c_str(), 0755);
        else if (!c.manifest.empty())
            writeManifestText(dir, c.manifest);
        freshStore();
        library.verboseFlag = 0;
        EXPECT_EQ(scanDirectory(folder.c_str()), c.krkp ? 4 : 3);
        EXPECT_TRUE(hasTable("KQK"));
        EXPECT_TRUE(hasTable("KRK"));
        EXPECT_EQ(hasTable("KRKP"), c.krkp);
        const std::string summary = makeZtvSummary();
        for (const std::string &line : c.reportLines)
            EXPECT_NE(summary.find(line + "\n"), std::string::npos) << line << "\n" << summary;
        const auto marked = [&](const char *mark) {
            std::size_t n = 0;
            for (std::size_t at = summary.find(mark); at != std::string::npos;
                 at = summary.find(mark, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(marked(ZTV_DROPPED_TABLE_MARK) + marked(ZTV_UNCHECKED_TABLES_MARK),
                  c.reportLines.size())
            << summary;
    }
}

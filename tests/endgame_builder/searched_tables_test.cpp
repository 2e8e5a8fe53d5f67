// Tables whose probes search: built against the library itself, so every
// position must come back exactly, also with colours exchanged, and the
// search must pay for itself in bytes. The build order must put every
// table a probe can reach before the tables that reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "builder/installed_tables.h"
#include "builder/searched_model.h"
#include "builder/solver.h"
#include "builder/table_build.h"
#include "store/canonical.h"

namespace {

using namespace morvexil;
using namespace morvexil::builder;

// Closures of materials are checked first, then the tables themselves. tablesWithChildren must
// return exactly the expected set, with the requested material last and each one after everything
// it leads to. The second test computes the truth of each three-man ending once, writes it with
// the plain model and with the searched one, compares the sizes, then installs the searched file
// and probes it. Installed tables stay in place for later rounds, so KQK has to come before KPK,
// whose pawn can promote into it.
struct ChildrenCase {
    const char *material;
    std::vector<const char *> tables;  // the closure, in any order
};

void PrintTo(const ChildrenCase &c, std::ostream *os) { *os << c.material; }

class TablesWithChildren : public testing::TestWithParam<ChildrenCase> {};

TEST_P(TablesWithChildren, EveryReachableTableComesBeforeTheTablesThatReachIt) {
    const ChildrenCase &c = GetParam();
    const std::vector<Material> order = tablesWithChildren({Material::parse(c.material)});
    std::set<std::string> names, want(c.tables.begin(), c.tables.end());
    for (const Material &m : order)
        names.insert(m.name());
    EXPECT_EQ(names, want);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back().name(), c.material);
    // A table's captures and promotions lead only to tables listed earlier.
    for (size_t i = 0; i < order.size(); ++i)
        for (const Material &child : tablesWithChildren({order[i]}))
            if (!(child == order[i])) {
                // The closure of a single material includes that material, which is skipped above;
                // the others need a smaller index. For KPK the order is KQK at 0 and KPK at 1, so
                // 0 < 1 holds.
                auto at = std::find(order.begin(), order.end(), child);
                ASSERT_NE(at, order.end()) << child.name();
                EXPECT_LT(size_t(at - order.begin()), i)
                    << child.name() << " after " << order[i].name();
            }
}

// Only queen promotions count here: KPK leads to KQK but not to KRK. The side with more is named
// first, so KRKP without its rook is listed as KPK, and with the pawn promoted as KQKR.
INSTANTIATE_TEST_SUITE_P(
    Materials, TablesWithChildren,
    testing::Values(ChildrenCase{"KQK", {"KQK"}},
                    ChildrenCase{"KBK", {"KBK"}},  // asked for, though never consulted
                    ChildrenCase{"KPK", {"KPK", "KQK"}}, ChildrenCase{"KRKN", {"KRKN", "KRK"}},
                    ChildrenCase{"KRKP", {"KRKP", "KRK", "KPK", "KQK", "KQKR"}},
                    ChildrenCase{"KPKP", {"KPKP", "KPK", "KQK", "KQKP", "KQKQ"}}),
    [](const testing::TestParamInfo<ChildrenCase> &info) {
        return std::string(info.param.material);
    });

// The board turned over with colours exchanged.
ProbeBoard mirrored(const ProbeBoard &b) {
    ProbeBoard m;
    clearProbeBoard(m);
    for (int code = 0; code < kPieceCodes; ++code)
        for (int i = 0; i < b.counts[code]; ++i)
            addMan(m, code >= 6 ? code - 6 : code + 6, b.squares[code][i] ^ 56);
    m.blackToMove = 1 - b.blackToMove;
    // kNoSquare is a marker and must pass through untouched; flipping its bits would give a number
    // that no longer means "no en passant".
    m.epSquare = b.epSquare == kNoSquare ? kNoSquare : b.epSquare ^ 56;
    return m;
}

int32_t swapColours(int32_t v) { return v == 0 ? 1 : v == 1 ? 0 : v; }

TEST(SearchedTables, ThreeManTablesProbeExactlyAndBeatTheTablesThatPredictEverything) {
    Solver solver;
    InstalledTables installed;
    const SideToMoveModel plain;
    for (const char *name : {"KQK", "KRK", "KPK"}) {
        SCOPED_TRACE(name);
        TableTruth truth;
        std::string error;
        ASSERT_TRUE(computeTruth(solver, Material::parse(name), truth, &error)) << error;
        std::vector<uint8_t> plainFile, file;
        TableStats plainStats;
        SearchedTableStats stats;
        writer::FileLayout layout;
        ASSERT_TRUE(buildSmallestTable(truth, plain, plainFile, plainStats, layout, &error))
            << error;
        ASSERT_TRUE(buildSearchedTable(truth, installed, file, stats, layout, &error)) << error;
        EXPECT_LT(file.size(), plainFile.size());
        if (std::string(name) != "KPK") {  // Black's search finds every draw
            EXPECT_EQ(stats.table.exceptions, 0u);
        }
        // The probe below is a static call that names no table, so the file has to be installed
        // before the loop starts.
        ASSERT_TRUE(installed.install(name, file, &error)) << error;

        uint64_t checked = 0, wrong = 0, wrongMirrored = 0;
        for (uint64_t i = 0; i < truth.values.size(); ++i) {
            if (truth.values[i] == kFree)
                continue;
            // The mirror is made from the canonical board and passed on as it is, so the probe
            // itself has to cope with exchanged colours.
            ProbeBoard board = representativeBoard(truth, i);
            canonicalize(board);
            ++checked;
            wrong += InstalledTables::probe(board) != truth.values[i];
            wrongMirrored +=
                InstalledTables::probe(mirrored(board)) != swapColours(truth.values[i]);
        }
        // Without this count, a loop that skipped too many positions as kFree would still report
        // nothing wrong.
        EXPECT_EQ(checked, truth.positions);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(wrongMirrored, 0u);
    }
}

}  // namespace

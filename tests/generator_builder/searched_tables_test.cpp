// Tables whose probes search: built against the library itself, so every
// position must come back exactly, also with colours exchanged, and the
// search must pay for itself in bytes. The build order must put every
// table a probe can reach before the tables that reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builder/installed_tables.h"
#include "builder/retrograde_solver.h"
#include "builder/searched_model.h"
#include "builder/table_build.h"
#include "rules/rule_model.h"
#include "store/canonical.h"

namespace {

using namespace morvexil;
using namespace morvexil::builder;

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
                auto at = std::find(order.begin(), order.end(), child);
                ASSERT_NE(at, order.end()) << child.name();
                EXPECT_LT(size_t(at - order.begin()), i)
                    << child.name() << " after " << order[i].name();
            }
}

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
    m.epSquare = b.epSquare == kNoSquare ? kNoSquare : b.epSquare ^ 56;
    return m;
}

int32_t swapColours(int32_t v) { return v == 0 ? 1 : v == 1 ? 0 : v; }

TEST(SearchedTables, ThreeManTablesProbeExactlyAndBeatTheTablesThatPredictEverything) {
    RetrogradeSolver solver;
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
        // The builder picks between models through their common interface;
        // there the learned model must write the very same file.
        const LearnedModel learned(installed);
        const ModelBuilder &model = learned;
        std::vector<uint8_t> viaInterface;
        TableStats viaInterfaceStats;
        ASSERT_TRUE(
            buildSmallestTable(truth, model, viaInterface, viaInterfaceStats, layout, &error))
            << error;
        EXPECT_EQ(viaInterface, file);
        EXPECT_EQ(viaInterfaceStats.exceptions, stats.table.exceptions);
        if (std::string(name) != "KPK") {  // Black's search finds every draw
            EXPECT_EQ(stats.table.exceptions, 0u);
        }
        ASSERT_TRUE(installed.install(name, file, &error)) << error;

        uint64_t checked = 0, wrong = 0, wrongMirrored = 0;
        for (uint64_t i = 0; i < truth.values.size(); ++i) {
            if (truth.values.get(i) == kFree)
                continue;
            ProbeBoard board = representativeBoard(truth, i);
            canonicalize(board);
            ++checked;
            wrong += InstalledTables::probe(board) != truth.values.get(i);
            wrongMirrored +=
                InstalledTables::probe(mirrored(board)) != swapColours(truth.values.get(i));
        }
        EXPECT_EQ(checked, truth.positions);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(wrongMirrored, 0u);
    }
}

// Black's quiet moves that leave the moved man en prise to White and
// undefended by Black's king are the ones Black's derivation does not try.
TEST(SearchedTables, BlackSkipsOnlyMovesThatHangTheMovedMan) {
    struct Case {
        const char *why;
        int to;  // where the black rook on d5 goes (d5 = 35)
        bool hangs;
    };
    constexpr std::pair<int32_t, int32_t> kMen[] = {
        {kWhiteKing, 0}, {kWhiteQueen, 47}, {kBlackKing, 42}, {kBlackRook, 35}};  // a1 h6 c6 d5
    const Case cases[] = {
        {"the queen takes it on d2, the king is far", 11, true},
        {"the queen takes it on h5, the king is far", 39, true},
        {"the queen reaches d6, but the king defends it", 43, false},
        {"nothing of White's reaches d8", 59, false},
    };
    const Material m = Material::parse("KQKR");
    writer::Program program = blackMoveHangsMan(m);
    program.push_back(writer::kProgramEnd);
    for (const Case &c : cases) {
        ProbeBoard board;
        clearProbeBoard(board);
        for (const auto &[code, square] : kMen)
            addMan(board, code, square);
        board.blackToMove = 1;
        deriveBoard(board);
        setMoveFeatures(board, 35 * 64 + uint32_t(c.to));
        EXPECT_EQ(evaluateTest(program.data(), program.size(), board), c.hangs ? 1 : 0) << c.why;
    }
}

// The learned tree is what makes the searching KPK small: one value for
// all White-to-move positions leaves 3,930 of them wrong.
TEST(SearchedTables, TheLearnedTreeLeavesFewExceptions) {
    RetrogradeSolver solver;
    InstalledTables installed;
    std::string error;
    TableTruth kqk, kpk;
    std::vector<uint8_t> file;
    SearchedTableStats stats;
    writer::FileLayout layout;
    ASSERT_TRUE(computeTruth(solver, Material::parse("KQK"), kqk, &error)) << error;
    ASSERT_TRUE(buildSearchedTable(kqk, installed, file, stats, layout, &error)) << error;
    ASSERT_TRUE(installed.install("KQK", file, &error)) << error;
    ASSERT_TRUE(computeTruth(solver, Material::parse("KPK"), kpk, &error)) << error;
    ASSERT_TRUE(buildSearchedTable(kpk, installed, file, stats, layout, &error)) << error;
    EXPECT_LT(stats.whiteExceptions, 1000u);
    EXPECT_EQ(stats.blackExceptions, 0u);
    EXPECT_LT(file.size(), 2500u);
}

}  // namespace

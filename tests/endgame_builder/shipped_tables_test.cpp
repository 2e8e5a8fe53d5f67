// The endgame tables the repository ships in tables/, which tools/play and
// a new user start with: every file matches the folder's manifest, the
// manifest lists exactly the 35 tables of 3 and 4 men, and the tables
// answer through the library as the solver does: every position of the
// 3-man tables (and as Gaviota does), every en-passant position of KPKP,
// and an even sample of every other table, each also with colours
// exchanged. The probes of most tables search into others, so the whole
// folder is in use at once, as the engine uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "builder/solver.h"
#include "builder/table_build.h"
#include "builder/table_manifest.h"
#include "gaviota_oracle.h"
#include "morvexil.h"
#include "solved_store.h"
#include "table_probes.h"

namespace {

using namespace morvexil::builder;

const std::string kFolder = VMZ_SOURCE_DIR "/tables";

void openShippedTables() {
    static const int men = initializeZtv(kFolder.c_str(), 0, 64, 0);
    ASSERT_EQ(men, 4) << "no 4-man tables in " << kFolder;
}

TEST(ShippedTables, EveryFileMatchesTheManifestAndEveryTableIsThere) {
    Manifest manifest;
    std::vector<std::string> problems;
    ASSERT_TRUE(readManifest(kFolder, manifest, problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::set<std::string> want, listed;
    for (const Material &m : shippedMaterials())
        want.insert(m.name() + ".ztv");
    for (const auto &entry : manifest)
        listed.insert(entry.first);
    EXPECT_EQ(listed, want);
    for (const std::string &name : want)
        EXPECT_EQ(checkTable(kFolder, name, manifest), TableState::intact)
            << name << ": " << tableStateText(checkTable(kFolder, name, manifest));
    for (const std::string &name : tableFilesOf(kFolder))
        EXPECT_TRUE(want.count(name)) << name << " is shipped but not one of the set";
}

// Each table in a test of its own, so that CTest spreads them; the values
// come from the solves of solve_once_test.cpp, made once for every test.
class ShippedTable : public testing::TestWithParam<Material> {};

TEST_P(ShippedTable, AgreesWithTheSolver) {
    const Material &m = GetParam();
    openShippedTables();
    Solver solver;
    std::string error;
    const SolvedMaterial *solved = solveShared(solver, m, &error);
    ASSERT_NE(solved, nullptr) << error;
    const bool enPassant = std::count(m.codes.begin(), m.codes.end(), 1) &&
                           std::count(m.codes.begin(), m.codes.end(), 7);
    // All of a 3-man table; of a 4-man one every state of about 60,000
    // spread evenly (the step odd so that both sides to move are sampled).
    const uint64_t step = m.men() == 3 ? 1 : (solved->stateCount() / 60000) | 1;
    uint64_t checked = 0, passant = 0, wrong = 0, wrongMirrored = 0;
    auto check = [&](const State &s, int32_t epSquare, uint8_t value) {
        const TableProbe p = probeOf(m, s, epSquare);
        const int32_t want = expectedCode(value, s.blackToMove);
        ++checked;
        wrong += probe(p) != want;
        wrongMirrored += probe(mirrored(p)) != swapColours(want);
    };
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal)
            continue;
        const State s = solved->stateAt(i);
        if (i % step == 0)
            check(s, 64, v);
        if (!enPassant)
            continue;
        // The pawn of the side not to move on its fourth rank may just
        // have made its double step.
        const int us = s.blackToMove;
        for (int k = 0; k < m.men(); ++k) {
            const int square = s.squares[k];
            if (m.codes[size_t(k)] != (us ? 1 : 7) || (square >> 3) != (us ? 3 : 4))
                continue;
            const int ep = us ? square - 8 : square + 8;
            const uint8_t e = solver.value(m.codes.data(), s.squares, m.men(), us, ep);
            if (e == kIllegal)
                continue;
            check(s, ep, e);
            ++passant;
        }
    }
    EXPECT_GT(checked, 20000u);
    if (enPassant) {
        EXPECT_GT(passant, 80000u);  // KPKP has 87,572 canonical en-passant positions
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(wrongMirrored, 0u);
    EXPECT_EQ(solvedAgain(solver), std::vector<std::string>{});
}

class ShippedThreeManTable : public testing::TestWithParam<Material> {};

TEST_P(ShippedThreeManTable, AgreesWithGaviota) {
    const Material &m = GetParam();
    GaviotaOracle gaviota;
    std::string why;
    if (!gaviota.open(why))
        GTEST_SKIP() << why;
    openShippedTables();
    Solver solver;
    std::string error;
    const SolvedMaterial *solved = solveShared(solver, m, &error);
    ASSERT_NE(solved, nullptr) << error;
    uint64_t checked = 0, disagreements = 0;
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        if (solved->values[i] == kIllegal)
            continue;
        const State s = solved->stateAt(i);
        const int32_t answer = gaviota.result(m, s);
        ASSERT_GE(answer, 0) << "state " << i;
        ++checked;
        disagreements += probe(probeOf(m, s)) != answer;
    }
    EXPECT_GT(checked, 300000u);
    EXPECT_EQ(disagreements, 0u);
    EXPECT_EQ(solvedAgain(solver), std::vector<std::string>{});
}

// Named after each material's layer: CTest starts a table's test once the
// solves of its layer are done.
std::string materialName(const testing::TestParamInfo<Material> &info) {
    return layeredName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Tables, ShippedTable, testing::ValuesIn(shippedMaterials()), materialName);
INSTANTIATE_TEST_SUITE_P(Tables, ShippedThreeManTable, testing::ValuesIn(materialsWithMen(3)),
                         materialName);

}  // namespace

// The solves the other tests of the builder read (see solved_store.h):
// each shipped material solved once, in a test of its own, after the
// layers its solve looks into, and kept in the store; CTest spreads the
// solves of a layer over the cores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/solver.h"
#include "solved_store.h"

namespace {

using namespace morvexil::builder;

class Solve : public testing::TestWithParam<Material> {};

TEST_P(Solve, OnceForTheTestsAfterIt) {
    const Material &m = GetParam();
    Solver solver;
    std::string error;
    const SolvedMaterial *solved = solveShared(solver, m, &error);
    ASSERT_NE(solved, nullptr) << error;
    EXPECT_GT(solved->wins[0] + solved->draws[0] + solved->losses[0], 0u);
    // Everything the solve looked into came from the layers before.
    EXPECT_EQ(solvedAgain(solver, m.name()), std::vector<std::string>{});
}

// Named after each material's layer, which orders the solves under CTest.
INSTANTIATE_TEST_SUITE_P(Tables, Solve, testing::ValuesIn(shippedMaterials()),
                         [](const testing::TestParamInfo<Material> &info) {
                             return layeredName(info.param);
                         });

// The store's view of what a solve looks into: the captures and promotions
// of a material, closed, every material after those it leads to.
struct ReachedCase {
    const char *material;
    std::vector<const char *> reached;
};

void PrintTo(const ReachedCase &c, std::ostream *os) { *os << c.material; }

class MaterialsReached : public testing::TestWithParam<ReachedCase> {};

TEST_P(MaterialsReached, AreEveryCaptureAndPromotionInBuildOrder) {
    const ReachedCase &c = GetParam();
    std::vector<std::string> names;
    for (const Material &m : materialsReachedFrom(Material::parse(c.material)))
        names.push_back(m.name());
    EXPECT_EQ(names, std::vector<std::string>(c.reached.begin(), c.reached.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Materials, MaterialsReached,
    testing::Values(
        ReachedCase{"KQK", {}}, ReachedCase{"KPK", {"KNK", "KBK", "KRK", "KQK"}},
        ReachedCase{"KRKN", {"KNK", "KRK"}},
        // Black's pawn promotes to the stronger side: KRKQ is kept as KQKR.
        ReachedCase{"KRKP", {"KNK", "KBK", "KRK", "KQK", "KPK", "KRKN", "KRKB", "KRKR", "KQKR"}}),
    [](const testing::TestParamInfo<ReachedCase> &info) {
        return std::string(info.param.material);
    });

}  // namespace

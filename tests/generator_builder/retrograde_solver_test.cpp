// The generator's solver against the reference solver of up to four men:
// at every index of every 3- and 4-man table both give the same value (or
// both none), en-passant indices included; and its index, both ways,
// against the library's canonical form on random positions up to five men.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "builder/material_index.h"
#include "builder/retrograde_solver.h"
#include "builder/solver.h"
#include "builder/table_build.h"
#include "rules/probe_board.h"
#include "solved_store.h"
#include "store/canonical.h"

namespace {

using namespace morvexil;
using namespace morvexil::builder;

// What the library's index gives a position (men in any order).
uint64_t libraryIndex(const std::vector<int> &codes, const int *squares, int blackToMove,
                      int epSquare) {
    ProbeBoard board;
    clearProbeBoard(board);
    for (size_t i = 0; i < codes.size(); ++i)
        addMan(board, codes[i], squares[i]);
    board.blackToMove = blackToMove;
    board.epSquare = epSquare;
    canonicalize(board);
    return tableIndex(board);
}

std::vector<Material> indexedMaterials() {
    std::vector<Material> all;
    for (const char *name : {"KK", "KQK", "KPK", "KQKR", "KPKP", "KNNK", "KRPKR", "KPPKP", "KQKRP",
                             "KNNNK", "KPPPK", "KRBKN", "KQQKQ", "KBPKB", "KRKBP", "KPKPP"})
        all.push_back(Material::parse(name));
    for (Material &m : all)
        if (!m.isCanonical())
            m = m.flipped();
    return all;
}

TEST(MaterialIndex, AgreesWithTheLibraryAndDecodesBack) {
    std::mt19937_64 random(20270105);
    for (const Material &m : indexedMaterials()) {
        SCOPED_TRACE(m.name());
        const MaterialIndex index(m);
        uint64_t tried = 0, passant = 0;
        while (tried < 20000) {
            // A random position, colours exchanged half the time, and, with
            // pawns on both sides, an en-passant pair now and then.
            const bool exchange = random() & 1;
            std::vector<int> codes = m.codes;
            if (exchange)
                for (int &c : codes)
                    c = c >= 6 ? c - 6 : c + 6;
            int squares[kMostIndexedMen];
            uint64_t used = 0;
            bool ok = true;
            for (size_t i = 0; i < codes.size() && ok; ++i) {
                const bool pawn = codes[i] % 6 == 1;
                int s;
                do
                    s = int(random() % 64);
                while ((used >> s & 1) || (pawn && (s < 8 || s > 55)));
                used |= uint64_t(1) << s;
                squares[i] = s;
            }
            // Kings side by side have no index.
            const int wk = squares[0],
                      bk = squares[std::find(codes.begin(), codes.end(), exchange ? 0 : 6) -
                                   codes.begin()];
            if (std::abs((wk & 7) - (bk & 7)) <= 1 && std::abs((wk >> 3) - (bk >> 3)) <= 1)
                continue;
            const int blackToMove = int(random() & 1);
            int ep = 64;
            if (index.hasPawns() && (random() % 4) == 0) {
                // The side to move's pawn beside the other's on its fifth rank.
                const int us = blackToMove, rank = us ? 3 : 4;
                int mover = -1, victim = -1;
                for (size_t i = 0; i < codes.size(); ++i) {
                    if (codes[i] == 6 * us + 1 && mover < 0)
                        mover = int(i);
                    if (codes[i] == 6 * (1 - us) + 1 && victim < 0)
                        victim = int(i);
                }
                if (mover < 0 || victim < 0)
                    continue;
                const int file = int(random() % 7);
                const bool left = random() & 1;
                const int v = 8 * rank + (left ? file : file + 1);
                const int c = 8 * rank + (left ? file + 1 : file);
                const int target = us ? v - 8 : v + 8, origin = us ? v - 16 : v + 16;
                for (size_t i = 0; i < codes.size(); ++i)
                    if (int(i) != mover && int(i) != victim &&
                        (squares[i] == v || squares[i] == c || squares[i] == target ||
                         squares[i] == origin))
                        ok = false;
                if (!ok)
                    continue;
                squares[mover] = c;
                squares[victim] = v;
                ep = target;
                ++passant;
            }
            ++tried;
            const uint64_t want = libraryIndex(codes, squares, blackToMove, ep);
            const uint64_t got =
                index.encode(codes.data(), squares, int(codes.size()), blackToMove, ep, false);
            ASSERT_EQ(got, want) << "try " << tried;
            ASSERT_LT(got, index.size());
            IndexedPosition back;
            ASSERT_TRUE(index.decode(got, back));
            ASSERT_EQ(index.encode(back, false), got) << "try " << tried;
            // The solver's form is the library's or its mirror in the long
            // diagonal, and is the same for both.
            const uint64_t node = index.encode(back, true);
            EXPECT_LE(node, got);
        }
        if (index.hasPawns() && std::count(m.codes.begin(), m.codes.end(), 1) &&
            std::count(m.codes.begin(), m.codes.end(), 7)) {
            EXPECT_GT(passant, 1000u);
        }
    }
}

// The library's values at every index from the reference solver: every
// state and its en-passant forms, as the builder computed them before.
std::vector<uint8_t> referenceTruth(Solver &solver, const Material &material) {
    const SolvedMaterial *solved = solver.solve(material);
    EXPECT_NE(solved, nullptr);
    const MaterialIndex index(material);
    std::vector<uint8_t> truth(index.size(), kFree);
    if (!solved)
        return truth;
    const int men = material.men();
    const bool enPassant = std::count(material.codes.begin(), material.codes.end(), 1) &&
                           std::count(material.codes.begin(), material.codes.end(), 7);
    auto record = [&](const State &s, int ep, uint8_t v) {
        const uint64_t i =
            index.encode(material.codes.data(), s.squares, men, s.blackToMove, ep, false);
        const uint8_t absolute =
            v == kDraw ? 2 : ((v == kWin) == (i < index.blackToMoveBegin()) ? 1 : 0);
        EXPECT_TRUE(truth[i] == kFree || truth[i] == absolute) << "index " << i;
        truth[i] = absolute;
    };
    for (uint64_t i = 0; i < solved->stateCount(); ++i) {
        const uint8_t v = solved->values[i];
        if (v == kIllegal)
            continue;
        const State s = solved->stateAt(i);
        record(s, 64, v);
        if (!enPassant)
            continue;
        const int us = s.blackToMove;
        for (int k = 0; k < men; ++k) {
            const int sq = s.squares[k];
            if (material.codes[size_t(k)] != (us ? 1 : 7) || (sq >> 3) != (us ? 3 : 4))
                continue;
            const int ep = us ? sq - 8 : sq + 8;
            const uint8_t e = solver.value(material.codes.data(), s.squares, men, us, ep);
            if (e != kIllegal)
                record(s, ep, e);
        }
    }
    return truth;
}

// One case per shipped table, after CTest solved its layer for the store:
// the reference values come from there, the generator's solver solves the
// material (and what it leads to) itself.
class RetrogradeAgreement : public testing::TestWithParam<Material> {};

TEST_P(RetrogradeAgreement, EveryIndexAsTheReferenceSolver) {
    const Material &m = GetParam();
    Solver reference;
    std::string error;
    ASSERT_NE(solveShared(reference, m, &error), nullptr) << error;
    const std::vector<uint8_t> want = referenceTruth(reference, m);
    RetrogradeSolver solver(2);
    TableTruth truth;
    ASSERT_TRUE(computeTruth(solver, m, truth, &error)) << error;
    ASSERT_EQ(truth.values.size(), want.size());
    uint64_t differ = 0, valued = 0;
    for (uint64_t i = 0; i < want.size(); ++i) {
        valued += want[i] != kFree;
        if (truth.values.get(i) != want[i] && differ++ < 5)
            ADD_FAILURE() << "index " << i << ": " << int(truth.values.get(i)) << ", reference "
                          << int(want[i]);
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(truth.positions, valued);
    EXPECT_EQ(solvedAgain(reference, m.name()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tables, RetrogradeAgreement, testing::ValuesIn(shippedMaterials()),
                         [](const testing::TestParamInfo<Material> &info) {
                             return layeredName(info.param);
                         });

}  // namespace

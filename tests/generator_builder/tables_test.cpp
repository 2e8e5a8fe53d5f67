// Real tables written by the builder and probed through the library: every
// legal 3-man position and its colour-mirrored form answer exactly the
// solver's value, the answers agree with Debian's Gaviota tablebases, and
// the solver knows the textbook facts of these endings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/retrograde_solver.h"
#include "builder/solver.h"
#include "builder/table_build.h"
#include "gaviota_oracle.h"
#include "morvexil.h"
#include "solved_store.h"
#include "table_probes.h"
#include "three_man_tables.h"

namespace {

using namespace morvexil::builder;

// One solver for the process, holding the 3-man values CTest solved once
// for every test (solved_store.h).
Solver &solver() {
    static Solver s;
    [[maybe_unused]] static const bool read = [] {
        for (const Material &m : materialsWithMen(3)) {
            std::string error;
            EXPECT_NE(solveShared(s, m, &error), nullptr) << error;
        }
        EXPECT_EQ(solvedAgain(s), std::vector<std::string>{});
        return true;
    }();
    return s;
}

// The 3-man tables, and the library pointed at them (it is initialised
// once per process).
const std::string &tableFolder() {
    static const std::string folder = [] {
        const std::string &dir = three_man_table_folder();
        EXPECT_EQ(initializeZtv(dir.c_str(), 0, 16, 0), 3);
        return dir;
    }();
    return folder;
}

TEST(ThreeManTables, EveryLegalPositionAndItsMirrorProbeExactly) {
    tableFolder();
    for (const Material &m : materialsWithMen(3)) {
        const SolvedMaterial *solved = solver().solve(m);
        ASSERT_NE(solved, nullptr);
        uint64_t checked = 0, wrong = 0, wrongMirror = 0;
        for (uint64_t i = 0; i < solved->stateCount(); ++i) {
            if (solved->values[i] == kIllegal)
                continue;
            const State s = solved->stateAt(i);
            const TableProbe p = probeOf(m, s);
            const int32_t want = expectedCode(solved->values[i], s.blackToMove);
            ++checked;
            wrong += probe(p) != want;
            wrongMirror += probe(mirrored(p)) != swapColours(want);
        }
        EXPECT_GT(checked, 300000u) << m.name();
        EXPECT_EQ(wrong, 0u) << m.name();
        EXPECT_EQ(wrongMirror, 0u) << m.name();
    }
}

TEST(ThreeManTables, SmallerThanGaviotasCompressedFiles) {
    uint64_t bytes = 0;
    for (const Material &m : materialsWithMen(3))
        bytes += std::filesystem::file_size(tableFolder() + "/" + m.name() + ".ztv");
    EXPECT_LT(bytes, 51477u);  // Gaviota's cp4 files for the same five endings
}

TEST(ThreeManTables, AgreeWithGaviota) {
    GaviotaOracle gaviota;
    std::string why;
    if (!gaviota.open(why))
        GTEST_SKIP() << why;
    tableFolder();
    for (const Material &m : materialsWithMen(3)) {
        const SolvedMaterial *solved = solver().solve(m);
        ASSERT_NE(solved, nullptr);
        uint64_t checked = 0, disagreements = 0, gaviotaFailures = 0;
        for (uint64_t i = 0; i < solved->stateCount(); ++i) {
            if (solved->values[i] == kIllegal)
                continue;
            const State s = solved->stateAt(i);
            const int32_t answer = gaviota.result(m, s);
            if (answer < 0) {
                ++gaviotaFailures;
                continue;
            }
            ++checked;
            disagreements += probe(probeOf(m, s)) != answer;
        }
        EXPECT_EQ(gaviotaFailures, 0u) << m.name();
        EXPECT_GT(checked, 300000u) << m.name();
        EXPECT_EQ(disagreements, 0u) << m.name();
    }
}

// KQK and KRK: with the stronger side to move every position is won; with
// the weaker side to move the only draws are stalemates and positions where
// the king takes the unprotected queen or rook.
bool kingCanTakeUndefended(const State &s) {
    const int wk = s.squares[0], piece = s.squares[1], bk = s.squares[2];
    auto near = [](int a, int b) {
        return std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1;
    };
    return near(bk, piece) && !near(wk, piece);
}

bool attackedByWhite(const State &s, int pieceType, int target) {
    const int wk = s.squares[0], piece = s.squares[1];
    auto near = [](int a, int b) {
        return a != b && std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1;
    };
    if (near(wk, target))
        return true;
    if (piece == target)
        return false;
    const int df = (target & 7) - (piece & 7), dr = (target >> 3) - (piece >> 3);
    const bool straight = df == 0 || dr == 0, diagonal = std::abs(df) == std::abs(dr);
    if (!(straight || (pieceType == 5 && diagonal)))
        return false;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    // The black king has left its square, so only the white king blocks.
    for (int sq = piece + sf + 8 * sr; sq != target; sq += sf + 8 * sr)
        if (sq == wk)
            return false;
    return true;
}

bool stalemate(const State &s, int pieceType) {
    const int bk = s.squares[2];
    if (attackedByWhite(s, pieceType, bk))
        return false;
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            const int f = (bk & 7) + df, r = (bk >> 3) + dr;
            if ((df || dr) && f >= 0 && f < 8 && r >= 0 && r < 8 &&
                !attackedByWhite(s, pieceType, 8 * r + f))
                return false;
        }
    return true;
}

TEST(ThreeManFacts, QueenAndRookWinExceptStalemateOrLoss) {
    for (const char *name : {"KQK", "KRK"}) {
        const Material m = Material::parse(name);
        const int pieceType = m.codes[1];
        const SolvedMaterial *solved = solver().solve(m);
        ASSERT_NE(solved, nullptr);
        uint64_t draws = 0;
        for (uint64_t i = 0; i < solved->stateCount(); ++i) {
            const uint8_t v = solved->values[i];
            if (v == kIllegal)
                continue;
            const State s = solved->stateAt(i);
            if (!s.blackToMove) {
                ASSERT_EQ(v, kWin) << name << " state " << i;
                continue;
            }
            const bool drawn = kingCanTakeUndefended(s) || stalemate(s, pieceType);
            ASSERT_EQ(v, drawn ? kDraw : kLoss) << name << " state " << i;
            draws += drawn;
        }
        EXPECT_GT(draws, 0u);
    }
}

}  // namespace

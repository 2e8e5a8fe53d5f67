// The endgame tables the repository ships in tables/, which tools/play and
// a new user start with: every file matches the folder's manifest, the
// manifest lists exactly the 35 tables of 3 and 4 men and the five-man
// tables shipped, and the tables answer through the library as the solver
// does: every position of the 3-man tables (and as Gaviota does), every
// en-passant position of KPKP, and an even sample of every other 3- and
// 4-man table, each also with colours exchanged. A five-man table takes
// minutes and gigabytes to solve, so each is held against its own moves
// instead (see ShippedFiveManTable). The probes of most tables search into
// others, so the whole folder is in use at once, as the engine uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "board/endgame_probe.h"
#include "board/make_move.h"
#include "board/setup.h"
#include "builder/material_index.h"
#include "builder/solver.h"
#include "builder/table_build.h"
#include "builder/table_manifest.h"
#include "gaviota_oracle.h"
#include "indexed_fen.h"
#include "morvexil.h"
#include "positions.h"
#include "solved_store.h"
#include "table_probes.h"

namespace {

using morvexil::builder::Material;
using namespace morvexil::builder;

const std::string kFolder = VMZ_SOURCE_DIR "/tables";

void openShippedTables() {
    static const int men = initializeZtv(kFolder.c_str(), 0, 64, 0);
    ASSERT_EQ(men, shippedFiveManMaterials().empty() ? 4 : 5) << "tables in " << kFolder;
}

TEST(ShippedTables, EveryFileMatchesTheManifestAndEveryTableIsThere) {
    Manifest manifest;
    std::vector<std::string> problems;
    ASSERT_TRUE(readManifest(kFolder, manifest, problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::set<std::string> want, listed;
    for (const Material &m : shippedMaterials())
        want.insert(m.name() + ".ztv");
    for (const Material &m : shippedFiveManMaterials())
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

// A shipped five-man table at an even sample of its positions, each set up
// on the engine's board and asked as the engine asks: its answer is the
// best of the answers one move on (the tables' answers, a mate or a
// stalemate), the moves that leave the table answered by the smaller
// tables, which the other tests hold against the solver. Only the
// underpromotions may lead to a table not shipped; where one does, the
// answer may be better for the side to move than its other moves give.
class ShippedFiveManTable : public testing::TestWithParam<Material> {};

// The library's colour-absolute code as a value for one side: 1 won, 0
// drawn, -1 lost; 2 for no exact answer.
int valueFor(int32_t code, int blackToMove) {
    if (!is_exact_result(code))
        return 2;
    if (code == ZTV_DRAW)
        return 0;
    return (code == ZTV_BLACK_WINS) == (blackToMove != 0) ? 1 : -1;
}

TEST_P(ShippedFiveManTable, EverySampledValueIsTheBestOfItsMoves) {
    const Material &m = GetParam();
    openShippedTables();
    init_board_once();
    const int savedMax = ztvMaxPieces;
    ztvMaxPieces = 5;
    const MaterialIndex index(m);
    const bool enPassant = std::count(m.codes.begin(), m.codes.end(), 1) &&
                           std::count(m.codes.begin(), m.codes.end(), 7);
    const uint64_t step = index.size() / 20000 | 1;
    uint64_t checked = 0, passant = 0, decided = 0, wrong = 0, unknown = 0;
    for (uint64_t i = 0; i < index.size(); i += step) {
        IndexedPosition p;
        if (!index.decode(i, p))
            continue;
        // The index holds positions with the side not to move in check too.
        int32_t pieces[6], squares[6];
        for (int k = 0; k < 5; ++k) {
            pieces[k] = m.codes[size_t(k)];
            squares[k] = p.squares[k];
        }
        pieces[5] = ZTV_END_OF_LIST;
        if (probeZTV(pieces, squares, p.epSquare, p.blackToMove, 0) == ZTV_ILLEGAL)
            continue;
        const std::string fen = fenOf(m, p);
        ASSERT_EQ(setup_position(fen.c_str()), 0) << fen;
        const int32_t code = probeEndgame(position, endgameProbeMemory, 0);
        const int mover = p.blackToMove;
        const int answer = valueFor(code, mover);
        const std::vector<Move> moves = legal_moves();
        int best = moves.empty() && !in_check(position) ? 0 : -1;
        bool open = false;  // a move to a table not shipped
        for (Move move : moves) {
            make_move(position, move);
            const int after =
                count_non_king_pieces(position) == 0
                    ? 0
                    : valueFor(probeEndgame(position, endgameProbeMemory, 0), 1 - mover);
            unmake_move(position);
            if (after == 2) {
                const std::string text = coordinates(move);
                if (text.size() == 5 && text[4] != 'q') {
                    open = true;
                    continue;
                }
                ++unknown;
                ADD_FAILURE() << fen << ": no answer after " << text;
                continue;
            }
            best = std::max(best, -after);
        }
        ++checked;
        passant += p.epSquare != 64;
        decided += answer != 0;
        if (answer == 2 || (open ? answer < best : answer != best)) {
            if (wrong++ < 5)
                ADD_FAILURE() << fen << ": the table " << answer << ", its moves " << best;
        }
    }
    ztvMaxPieces = savedMax;
    EXPECT_GT(checked, 5000u);
    EXPECT_GT(decided, 0u);
    if (enPassant) {
        EXPECT_GT(passant, 0u);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(unknown, 0u);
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
// Five-man cases read no solves, so their names name no layer.
INSTANTIATE_TEST_SUITE_P(Tables, ShippedFiveManTable, testing::ValuesIn(shippedFiveManMaterials()),
                         [](const testing::TestParamInfo<Material> &info) {
                             return info.param.name();
                         });
INSTANTIATE_TEST_SUITE_P(Tables, ShippedThreeManTable, testing::ValuesIn(materialsWithMen(3)),
                         materialName);

}  // namespace

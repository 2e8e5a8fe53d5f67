// Rule models written by the writer and walked by the library: random trees
// (lone leaves, one-subtree nodes, two-subtree nodes with either subtree
// first) over real test programs on real boards must give the value the
// tree description gives.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "rules/operators.h"
#include "rules/probe_board.h"
#include "rules/rule_model.h"
#include "writer/file_parts.h"
#include "writer/ztv_writer.h"

using namespace morvexil;
namespace w = morvexil::writer;

namespace {

// Programs over a KRK board (features: white king, rook, black king).
std::vector<w::Program> programPool() {
    std::vector<w::Program> pool{{opWtm},
                                 {opBtm},
                                 {opAttackedByW, opSetNonEmpty},
                                 {1, opSqAttByW},
                                 {2, opSqAttByW},
                                 {0, 2, opSqMaxDist, uint8_t(opIntGt0 + 2)},
                                 {1, 2, opSqSameFile},
                                 {1, 2, opSqSameRank}};
    for (uint8_t k = 0; k < 8; ++k)
        pool.push_back({0, opSqRank, uint8_t(opIntEq0 + k)});
    for (uint8_t k = 0; k < 7; ++k)
        pool.push_back({2, opSqFile, uint8_t(opIntGt0 + k)});
    return pool;
}

w::Tree randomTree(std::mt19937_64 &rng, const std::vector<w::Program> &pool, int depth) {
    if (depth == 0 || rng() % 5 == 0)
        return w::leaf(int(rng() % 24));
    w::Tree f = randomTree(rng, pool, depth - 1);
    w::Tree t = randomTree(rng, pool, depth - 1);
    return w::node(pool[rng() % pool.size()], f, t, rng() % 2 == 0);
}

int evaluateDirect(const w::Tree &t, const ProbeBoard &board) {
    if (t.isLeaf())
        return t.leaf;
    const w::Program &p = t.node->test;
    std::vector<uint8_t> bytes(p.begin(), p.end());
    bytes.push_back(w::kProgramEnd);
    int32_t v = evaluateTest(bytes.data(), bytes.size(), board);
    EXPECT_GE(v, 0);
    return evaluateDirect(v ? t.node->ifTrue : t.node->ifFalse, board);
}

bool randomKrkBoard(std::mt19937_64 &rng, ProbeBoard &board) {
    int wk = int(rng() % 64), r = int(rng() % 64), bk = int(rng() % 64);
    if (wk == r || wk == bk || r == bk)
        return false;
    clearProbeBoard(board);
    addMan(board, kWhiteKing, wk);
    addMan(board, kWhiteRook, r);
    addMan(board, kBlackKing, bk);
    board.blackToMove = int32_t(rng() & 1);
    deriveBoard(board);
    return true;
}

}  // namespace

TEST(ModelRoundTrip, LibraryWalkGivesTheDescribedValue) {
    std::mt19937_64 rng(17);
    const auto pool = programPool();
    int twoSubtreeNodes = 0;
    for (int round = 0; round < 40; ++round) {
        w::TableSpec t;
        t.endgameId = 8;
        t.model = w::RuleModel{};
        std::vector<w::Tree> roots;
        for (int r = 0; r < w::kRootCount; ++r) {
            roots.push_back(r % 9 == 8 ? w::leaf(int(rng() % 24))
                                       : randomTree(rng, pool, 1 + int(rng() % 7)));
            t.model.set(r, roots.back());
        }
        std::vector<w::TableSpec> tables{t};
        std::vector<uint8_t> file;
        w::FileLayout layout;
        w::WriteStatus status = w::buildZtvFile(tables, file, &layout);
        ASSERT_TRUE(status.ok) << status.message;
        for (size_t at = layout.treeWordsBegin; at < layout.treeWordsEnd; ++at) {
            uint32_t word;
            std::memcpy(&word, file.data() + 20 + 4 * at, 4);
            twoSubtreeNodes +=
                ((word >> 22) & 31) == w::kSkipTo || ((word >> 27) & 31) == w::kSkipTo;
        }
        ModelArea area{file.data() + 20, uint64_t(layout.imageWords) * 4, layout.bytecodeBegin};

        for (int trial = 0; trial < 25; ++trial) {
            ProbeBoard board;
            if (!randomKrkBoard(rng, board))
                continue;
            for (int r = 0; r < w::kRootCount; ++r) {
                ModelFaultReport report;
                int32_t got =
                    evaluateTree(board, area, layout.records[0].rootWord[size_t(r)], &report);
                ASSERT_EQ(got, evaluateDirect(roots[size_t(r)], board))
                    << "round " << round << " root " << r << " fault "
                    << modelFaultText(report.fault);
            }
        }
    }
    EXPECT_GT(twoSubtreeNodes, 500);  // both skip forms were exercised
}

TEST(ModelRoundTrip, WriterCheckAgreesWithTheOperatorTable) {
    // A program of exactly the operator's argument count of pushes is sound;
    // one push fewer underflows. Pushes are chosen by argument type.
    for (int op = 0; op < kOperatorCount; ++op) {
        const Operator &o = operatorTable[size_t(op)];
        w::Program p;
        for (int a = 0; a < o.argumentCount; ++a) {
            int type = o.argumentTypes[a];
            p.push_back(type == kSquareSetValue ? opOccupied : type == kSquareValue ? 0 : opWtm);
        }
        p.push_back(uint8_t(op));
        EXPECT_EQ(w::checkProgram(p), "") << o.name;
        if (o.argumentCount > 0) {
            p.erase(p.begin());
            EXPECT_NE(w::checkProgram(p), "") << o.name << " with one argument missing";
        }
    }
}

TEST(ModelRoundTrip, WriterRefusesSetsWhereSingleValuesBelong) {
    struct Case {
        w::Program program;
        bool sound;
    };
    const Case cases[] = {
        {{opOccupied, opSqRank}, false},  // a set where a square belongs
        {{0, opSetNonEmpty}, false},      // a square where a set belongs
        {{opOccupied, 0, opSetIsMember}, true},
        {{0, opOccupied, opSetIsMember}, false},  // arguments in the wrong order
        {{opWtm, opIntGt0}, true},                // booleans count as integers
        {{0, 1, opSqMaxDist, opWtm, opIntCondInc, uint8_t(opIntEq0 + 3)}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(w::checkProgram(c.program).empty(), c.sound) << w::checkProgram(c.program);
}

TEST(ModelRoundTrip, UncheckedMalformedProgramsReachTheFileAndTheReaderRefusesThem) {
    // Damaged-model fixtures: the writer's check can be switched off.
    w::TableSpec t;
    t.endgameId = 8;
    t.model = w::RuleModel{};
    t.model.set(0, w::node({opBoolAnd}, w::leaf(8), w::leaf(16)));
    std::vector<w::TableSpec> tables{t};
    std::vector<uint8_t> file;
    w::FileLayout layout;
    EXPECT_FALSE(w::buildZtvFile(tables, file, &layout).ok);
    w::WriteOptions unchecked;
    unchecked.checkPrograms = false;
    ASSERT_TRUE(w::buildZtvFile(tables, file, &layout, unchecked).ok);
    ModelArea area{file.data() + 20, uint64_t(layout.imageWords) * 4, layout.bytecodeBegin};
    std::mt19937_64 rng(1);
    ProbeBoard board;
    while (!randomKrkBoard(rng, board)) {
    }
    ModelFaultReport report;
    EXPECT_EQ(evaluateTree(board, area, layout.records[0].rootWord[0], &report), kDamagedModel);
    EXPECT_EQ(report.fault, ModelFault::stackUnderflow);
}

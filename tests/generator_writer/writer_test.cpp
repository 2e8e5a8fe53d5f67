// The writer's own invariants: run symbols, the length-limited canonical
// code, tree encoding (walked back with the reader's outcome rules), file
// structure, material ids and the refusal of bad table descriptions.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <set>

#include "damaged_files.h"
#include "writer/run_length_code.h"
#include "writer/ztv_writer.h"

using namespace morvexil::writer;
using morvexil::ArchiveHeader;
using morvexil::TableRecord;

namespace {

TableRecord recordAt(const std::vector<uint8_t> &file, size_t i) {
    TableRecord r;
    std::memcpy(&r, file.data() + 20 + i * 304, sizeof r);
    return r;
}
uint32_t wordAt(const std::vector<uint8_t> &file, size_t imageWord) {
    uint32_t w;
    std::memcpy(&w, file.data() + 20 + imageWord * 4, 4);
    return w;
}

TableSpec simpleTable(uint32_t id, uint64_t indexCount) {
    TableSpec t;
    t.endgameId = id;
    t.indexCount = indexCount;
    t.model = RuleModel::constant(positionLeaf(1));
    return t;
}

}  // namespace

TEST(RunSymbols, EveryClassOfRunEncodesItsRun) {
    struct Case {
        uint32_t run;
        int code, extraBits;
        uint32_t extra;
    };
    const Case cases[] = {
        {1, 0, 0, 0},        {8, 7, 0, 0},
        {9, 8, 2, 0},        {12, 8, 2, 3},
        {13, 9, 2, 0},       {16, 9, 2, 3},
        {17, 10, 3, 0},      {24, 10, 3, 7},
        {25, 11, 3, 0},      {32, 11, 3, 7},
        {33, 12, 4, 0},      {196608, 36, 16, 65535},
        {196609, 37, 16, 0}, {262144, 37, 16, 65535},
    };
    for (const Case &c : cases) {
        RunSymbol s = runSymbolFor(c.run);
        EXPECT_EQ(s.runCode, c.code) << "run " << c.run;
        EXPECT_EQ(s.extraBitCount, c.extraBits) << "run " << c.run;
        EXPECT_EQ(s.extraValue, c.extra) << "run " << c.run;
    }
    // Every run decodes back to itself: base + 1 + extra.
    for (uint32_t run = 1; run <= kMaxRun; ++run) {
        RunSymbol s = runSymbolFor(run);
        ASSERT_GE(s.runCode, 0);
        ASSERT_EQ(runCodeExtraBits(s.runCode), s.extraBitCount);
        ASSERT_LT(uint64_t(s.extraValue), uint64_t(1) << s.extraBitCount);
        ASSERT_EQ(runCodeBase(s.runCode) + 1 + s.extraValue, run);
    }
    EXPECT_LT(runSymbolFor(0).runCode, 0);
    EXPECT_LT(runSymbolFor(kMaxRun + 1).runCode, 0);
}

namespace {

// An unrestricted Huffman code: its cost and its longest code.
std::pair<uint64_t, int> huffmanCost(const SymbolCounts &counts) {
    using Item = std::pair<uint64_t, int>;  // weight, depth of the subtree
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    for (uint64_t c : counts)
        if (c)
            q.push({c, 0});
    uint64_t cost = 0;
    int longest = 0;
    while (q.size() > 1) {
        Item a = q.top();
        q.pop();
        Item b = q.top();
        q.pop();
        cost += a.first + b.first;
        longest = std::max({longest, a.second + 1, b.second + 1});
        q.push({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    return {cost, longest};
}

uint64_t codeCost(const SymbolCounts &counts, const CodeLengths &lengths) {
    uint64_t cost = 0;
    for (int s = 0; s < kSymbolCount; ++s)
        cost += counts[size_t(s)] * lengths[size_t(s)];
    return cost;
}

}  // namespace

TEST(HuffmanCode, LengthsAreCompleteDecodableAndOptimalWithinTheLimit) {
    std::mt19937_64 rng(7);
    std::vector<SymbolCounts> sets;
    sets.push_back({});  // nothing to code
    SymbolCounts one{};
    one[5] = 100;
    sets.push_back(one);
    SymbolCounts two{};
    two[0] = 1;
    two[75] = 1000;
    sets.push_back(two);
    SymbolCounts flat;
    flat.fill(10);
    sets.push_back(flat);
    SymbolCounts fibonacci{};  // unrestricted code would reach 40+ bits
    uint64_t a = 1, b = 1;
    for (int s = 0; s < 60; ++s) {
        fibonacci[size_t(s)] = a;
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    sets.push_back(fibonacci);
    for (int k = 0; k < 200; ++k) {
        SymbolCounts r{};
        int used = 1 + int(rng() % kSymbolCount);
        for (int i = 0; i < used; ++i)
            r[rng() % kSymbolCount] += 1 + (rng() % 3 ? rng() % 50 : rng() % 1000000);
        sets.push_back(r);
    }
    for (const SymbolCounts &counts : sets) {
        CodeLengths lengths = limitedCodeLengths(counts);
        ASSERT_TRUE(codeIsDecodable(lengths));
        for (int s = 0; s < kSymbolCount; ++s) {
            ASSERT_LE(lengths[size_t(s)], kLongestCode);
            if (counts[size_t(s)]) {
                ASSERT_GT(lengths[size_t(s)], 0) << "used symbol without a code";
            }
        }
        // Package-merge is optimal: when an unrestricted code fits within
        // the limit it costs exactly as much, otherwise never less.
        int used = 0;
        for (uint64_t c : counts)
            used += c > 0;
        if (used < 2)
            continue;
        auto [best, longest] = huffmanCost(counts);
        uint64_t cost = codeCost(counts, lengths);
        if (longest <= kLongestCode) {
            ASSERT_EQ(cost, best);
        } else {
            ASSERT_GT(cost, best);
        }
    }
    // The Fibonacci counts needed the limit.
    EXPECT_GT(huffmanCost(fibonacci).second, kLongestCode);
}

TEST(HuffmanCode, DecodabilityCheck) {
    struct Case {
        std::vector<std::pair<int, int>> lengths;
        bool decodable;
    };
    const Case cases[] = {
        {{{0, 1}, {1, 2}, {2, 2}}, true},   // 1 + 2 x 2 bits: complete
        {{{0, 2}, {1, 2}, {2, 2}}, false},  // one code word missing
        {{{0, 1}, {1, 1}}, true},
        {{{0, 1}}, false},  // a lone code word is incomplete
        {{}, false},
        {{{0, 1}, {1, 1}, {2, 1}}, false},  // over-full
        {{{0, 16},
          {1, 16},
          {2, 15},
          {3, 14},
          {4, 13},
          {5, 12},
          {6, 11},
          {7, 10},
          {8, 9},
          {9, 8},
          {10, 7},
          {11, 6},
          {12, 5},
          {13, 4},
          {14, 3},
          {15, 2},
          {16, 1}},
         false},  // 16 bits
    };
    for (const Case &c : cases) {
        CodeLengths l{};
        for (auto [s, len] : c.lengths)
            l[size_t(s)] = uint8_t(len);
        EXPECT_EQ(codeIsDecodable(l), c.decodable) << c.lengths.size() << " symbols";
    }
}

TEST(HuffmanCode, CanonicalWordsArePrefixFreeWithLongestCodesSmallest) {
    SymbolCounts counts{};
    std::mt19937_64 rng(11);
    for (auto &c : counts)
        c = rng() % 5000;
    CodeLengths l = limitedCodeLengths(counts);
    auto words = canonicalCodeWords(l);
    for (int a = 0; a < kSymbolCount; ++a)
        for (int b = 0; b < kSymbolCount; ++b) {
            if (a == b || !l[size_t(a)] || !l[size_t(b)] || l[size_t(a)] > l[size_t(b)])
                continue;
            uint32_t prefix = words[size_t(b)] >> (l[size_t(b)] - l[size_t(a)]);
            ASSERT_NE(prefix, words[size_t(a)]) << a << " is a prefix of " << b;
            // Longer (or equal, higher-numbered) codes take smaller values.
            uint64_t va = uint64_t(words[size_t(a)]) << (32 - l[size_t(a)]);
            uint64_t vb = uint64_t(words[size_t(b)]) << (32 - l[size_t(b)]);
            if (l[size_t(a)] < l[size_t(b)] || a < b) {
                EXPECT_LT(vb, va);
            }
        }
}

namespace {

// Program number k as bytes: a push of a single value (feature squares,
// side to move), followed by k / 15 boolNots, so that every k gives a
// distinct, well-formed program.
Program programFor(int k) {
    Program p{uint8_t(k % 15)};
    p.insert(p.end(), size_t(k / 15), 34);
    return p;
}

Tree randomTree(std::mt19937_64 &rng, int depth, int &next) {
    if (depth == 0 || rng() % 4 == 0)
        return leaf(int(rng() % 24));
    int k = next++;
    Tree f = randomTree(rng, depth - 1, next);
    Tree t = randomTree(rng, depth - 1, next);
    return node(programFor(k), f, t, rng() % 2 == 0);
}

int evaluateDirect(const Tree &t, const std::vector<bool> &truth,
                   const std::map<Program, int> &ids) {
    if (t.isLeaf())
        return t.leaf;
    bool v = truth[size_t(ids.at(t.node->test))];
    return evaluateDirect(v ? t.node->ifTrue : t.node->ifFalse, truth, ids);
}

void collectPrograms(const Tree &t, std::map<Program, int> &ids) {
    if (t.isLeaf())
        return;
    ids.emplace(t.node->test, int(ids.size()));
    collectPrograms(t.node->ifFalse, ids);
    collectPrograms(t.node->ifTrue, ids);
}

// Walks node words the way the reader does; -1 on any malformed step.
int walkWords(const std::vector<uint8_t> &file, size_t imageWords, uint32_t bytecodeByte,
              uint32_t rootWord, const std::vector<bool> &truth,
              const std::map<Program, int> &ids) {
    size_t at = rootWord;
    for (int steps = 0; steps < 100000 && at < imageWords; ++steps) {
        uint32_t w = wordAt(file, at);
        size_t p = 20 + bytecodeByte + (w & 0x3FFFFF);
        Program prog;
        while (p < file.size() && file[p] < 131)
            prog.push_back(file[p++]);
        auto id = ids.find(prog);
        bool value = id == ids.end() ? (prog == Program{12}) : truth[size_t(id->second)];
        uint32_t outcome = (w >> (value ? 27 : 22)) & 31;
        if (outcome <= 23)
            return int(outcome);
        if (outcome == 25)
            at += 1;
        else if (outcome == 26)
            at += 2;
        else if (outcome == 27)
            at += 1 + wordAt(file, at + 1);
        else
            return -1;
    }
    return -1;
}

}  // namespace

TEST(TreeEncoding, WalkingTheWordsGivesTheTreesValueForEveryOutcomeOfTheTests) {
    std::mt19937_64 rng(3);
    for (int round = 0; round < 60; ++round) {
        int next = round * 7;  // share some programs between trees
        std::vector<Tree> trees;
        for (int i = 0; i < 4; ++i)
            trees.push_back(randomTree(rng, 1 + int(rng() % 8), next));
        trees.push_back(leaf(int(rng() % 24)));
        std::map<Program, int> ids;
        for (const Tree &t : trees)
            collectPrograms(t, ids);

        TableSpec spec = simpleTable(8, 1000);
        spec.model = RuleModel{};
        for (int r = 0; r < kRootCount; ++r)
            spec.model.set(r, trees[size_t(r) % trees.size()]);
        std::vector<TableSpec> tables{spec};
        std::vector<uint8_t> file;
        ASSERT_TRUE(buildZtvFile(tables, file)) << "round " << round;
        TableRecord rec = recordAt(file, 0);
        uint32_t imageWords;
        std::memcpy(&imageWords, file.data() + 8, 4);

        for (int trial = 0; trial < 30; ++trial) {
            std::vector<bool> truth(ids.size());
            for (size_t i = 0; i < truth.size(); ++i)
                truth[i] = rng() & 1;
            for (int r = 0; r < kRootCount; ++r) {
                int expected = evaluateDirect(trees[size_t(r) % trees.size()], truth, ids);
                ASSERT_EQ(walkWords(file, imageWords, rec.bytecodeOffset, rec.roots[r], truth, ids),
                          expected)
                    << "round " << round << " root " << r;
            }
        }
    }
}

TEST(TreeEncoding, OneTreeGivenToManyRootsIsWrittenOnce) {
    Tree big = node({12}, node({0, 76, 47}, leaf(1), leaf(2)), node({13}, leaf(3), leaf(4)));
    TableSpec spec = simpleTable(8, 100);
    spec.model = RuleModel{};
    for (int r = 0; r < kRootCount; ++r)
        spec.model.set(r, big);
    std::vector<TableSpec> tables{spec, simpleTable(9, 100)};
    tables[1].model = spec.model;
    std::vector<uint8_t> file;
    FileLayout layout;
    ASSERT_TRUE(buildZtvFile(tables, file, &layout));
    EXPECT_EQ(layout.treeWordsEnd - layout.treeWordsBegin, 4u);  // node, skip word, two nodes
    for (int r = 0; r < kRootCount; ++r) {
        EXPECT_EQ(recordAt(file, 0).roots[r], layout.treeWordsBegin);
        EXPECT_EQ(recordAt(file, 1).roots[r], layout.treeWordsBegin);
    }
}

// Trees built from a pool of earlier subtrees, so that one subtree hangs
// under several parents (and roots), also as both children of one node.
Tree randomSharingTree(std::mt19937_64 &rng, std::vector<Tree> &pool, int depth, int &next) {
    if (!pool.empty() && rng() % 3 == 0)
        return pool[size_t(rng() % pool.size())];
    if (depth == 0 || rng() % 5 == 0)
        return leaf(int(rng() % 24));
    int k = next++;
    Tree f = randomSharingTree(rng, pool, depth - 1, next);
    Tree t = rng() % 8 == 0 ? f : randomSharingTree(rng, pool, depth - 1, next);
    Tree made = node(programFor(k), f, t, rng() % 2 == 0);
    pool.push_back(made);
    return made;
}

size_t distinctNodes(const Tree &t, std::set<const void *> &seen) {
    if (t.isLeaf() || !seen.insert(t.node.get()).second)
        return 0;
    return 1 + distinctNodes(t.node->ifFalse, seen) + distinctNodes(t.node->ifTrue, seen);
}

TEST(TreeEncoding, SharedSubtreesAreWrittenOnceAndEveryJumpGoesForward) {
    std::mt19937_64 rng(11);
    for (int round = 0; round < 60; ++round) {
        int next = 0;
        std::vector<Tree> pool, trees;
        for (int i = 0; i < 6; ++i)
            trees.push_back(randomSharingTree(rng, pool, 1 + int(rng() % 6), next));
        std::map<Program, int> ids;
        std::set<const void *> seen;
        size_t nodes = 0;
        for (const Tree &t : trees) {
            collectPrograms(t, ids);
            nodes += distinctNodes(t, seen);
        }
        std::vector<TableSpec> tables{simpleTable(8, 1000), simpleTable(9, 1000)};
        for (size_t ti = 0; ti < tables.size(); ++ti) {
            tables[ti].model = RuleModel{};
            for (int r = 0; r < kRootCount; ++r)
                tables[ti].model.set(r, trees[(size_t(r) + ti) % trees.size()]);
        }
        std::vector<uint8_t> file;
        FileLayout layout;
        ASSERT_TRUE(buildZtvFile(tables, file, &layout)) << "round " << round;
        uint32_t imageWords;
        std::memcpy(&imageWords, file.data() + 8, 4);

        // Each node is one word, a skip word at most, or a jump node and its
        // skip word where both children are shared; lone-leaf roots one each.
        EXPECT_LE(layout.treeWordsEnd - layout.treeWordsBegin, 4 * nodes + trees.size())
            << "round " << round;
        for (size_t at = layout.treeWordsBegin; at < layout.treeWordsEnd; ++at) {
            const uint32_t w = wordAt(file, at);
            if (((w >> 22) & 31) == kSkipTo || ((w >> 27) & 31) == kSkipTo) {
                ASSERT_LT(at + 1, layout.treeWordsEnd);
                EXPECT_GT(wordAt(file, at + 1), 0u) << "round " << round << " word " << at;
                EXPECT_LT(at + 1 + wordAt(file, at + 1), layout.treeWordsEnd);
                ++at;  // the skip word
            }
        }
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<bool> truth(ids.size());
            for (size_t i = 0; i < truth.size(); ++i)
                truth[i] = rng() & 1;
            for (size_t ti = 0; ti < tables.size(); ++ti) {
                TableRecord rec = recordAt(file, ti);
                for (int r = 0; r < kRootCount; ++r) {
                    const Tree &tree = trees[(size_t(r) + ti) % trees.size()];
                    ASSERT_EQ(
                        walkWords(file, imageWords, rec.bytecodeOffset, rec.roots[r], truth, ids),
                        evaluateDirect(tree, truth, ids))
                        << "round " << round << " table " << ti << " root " << r;
                }
            }
        }
    }
}

TEST(TreeEncoding, ASubtreeUnderTwoParentsIsWrittenOnce) {
    Tree shared =
        node({0, 76, 47}, node({13}, leaf(3), leaf(4)), node({1, 77, 47}, leaf(5), leaf(6)));
    Tree a = node({12}, leaf(1), shared), b = node({13}, shared, leaf(2));
    TableSpec spec = simpleTable(8, 100);
    spec.model = RuleModel{};
    spec.model.set(0, a);
    spec.model.set(1, b);
    std::vector<TableSpec> tables{spec};
    std::vector<uint8_t> file;
    FileLayout layout;
    ASSERT_TRUE(buildZtvFile(tables, file, &layout));
    // Each parent: its node and a skip word; the shared subtree: its node,
    // a skip word and two nodes; the lone leaf of the move trees: one node.
    EXPECT_EQ(layout.treeWordsEnd - layout.treeWordsBegin, 2u + 2u + 4u + 1u);
}

TEST(FileStructure, HeaderRecordsAndBlockTablesDescribeTheFile) {
    std::mt19937_64 rng(5);
    std::vector<TableSpec> tables;
    TableSpec dense = simpleTable(65, 300000);  // KRKP
    dense.blockShift = 12;
    dense.subBlockShift = 6;
    std::vector<uint64_t> chosen;
    for (uint64_t i = 0; i < dense.indexCount; ++i)
        if (i < 4096 * 3 || i >= 4096 * 5) {  // blocks 3 and 4 stay empty
            if (rng() % 7 == 0)
                dense.exceptions.add(i, int(rng() & 1));
        }
    tables.push_back(dense);
    tables.push_back(simpleTable(8, 2 * 462 * 64));  // exact model, no blocks
    TableSpec unverified = simpleTable(9, 2 * 462 * 64);
    unverified.blockShift = morvexil::kUnverifiedModel;
    tables.push_back(unverified);

    std::vector<uint8_t> file;
    FileLayout layout;
    ASSERT_TRUE(buildZtvFile(tables, file, &layout));
    ArchiveHeader h;
    std::memcpy(&h, file.data(), 20);
    EXPECT_EQ(h.magic, morvexil::kZtvMagic);
    EXPECT_EQ(h.tableCount, 3);
    EXPECT_EQ(h.imageWords, layout.imageWords);
    EXPECT_EQ(file.size(), layout.fileBytes);

    TableRecord r = recordAt(file, 0);
    EXPECT_EQ(r.endgameId, 65u);
    EXPECT_EQ(r.size, 300000u);
    EXPECT_EQ(r.blockShift, 12);
    EXPECT_EQ(r.subBlockShift, 6);
    EXPECT_EQ(r.exceptionMap, kStandardExceptionMap);
    uint64_t blocks = morvexil::blockCount(r);
    EXPECT_EQ(blocks, (300000u + 4095) / 4096);
    // The block table: starts right behind the image, never decreases, ends
    // at the end of the file; empty blocks exactly where no exception lies.
    ASSERT_LE(r.blockTableIndex + blocks + 1, h.imageWords);
    EXPECT_EQ(wordAt(file, r.blockTableIndex), 2 * h.imageWords);
    for (uint64_t b = 0; b < blocks; ++b) {
        uint32_t from = wordAt(file, r.blockTableIndex + b),
                 to = wordAt(file, r.blockTableIndex + b + 1);
        ASSERT_LE(from, to);
        bool empty = b == 3 || b == 4;
        EXPECT_EQ(from == to, empty) << "block " << b;
        if (!empty) {
            EXPECT_GE(2 * uint64_t(to - from), 2u << 6) << "block shorter than its directory";
        }
    }
    EXPECT_EQ(20 + 2 * uint64_t(wordAt(file, r.blockTableIndex + blocks)), file.size());
    EXPECT_LT(r.codeDescriptionOffset, 4 * h.imageWords);
    EXPECT_LT(r.bytecodeOffset, 4 * h.imageWords);

    TableRecord exact = recordAt(file, 1), unver = recordAt(file, 2);
    EXPECT_EQ(exact.blockShift, 1);
    EXPECT_EQ(unver.blockShift, 0);
    EXPECT_EQ(exact.codeDescriptionOffset, 0u);
    EXPECT_EQ(exact.blockTableIndex, 0u);
    for (int k = 0; k < kRootCount; ++k)
        ASSERT_LT(exact.roots[k], h.imageWords);
}

TEST(FileStructure, AutomaticShiftsKeepEveryBlockAddressable) {
    std::mt19937_64 rng(9);
    TableSpec t = simpleTable(65, 20000000);
    t.blockShift = kAutoBlockShift;
    // Sparse everywhere, one region where nearly every position is an exception.
    for (uint64_t i = 0; i < t.indexCount; i += 1 + rng() % 200)
        if (i < 5000000 || i >= 5400000)
            t.exceptions.add(i, int(rng() & 1));
    for (uint64_t i = 5000000; i < 5400000; ++i)
        if (rng() % 10)
            t.exceptions.add(i, int(rng() & 1));
    std::vector<TableSpec> tables{t};
    std::vector<uint8_t> file;
    FileLayout layout;
    WriteStatus s = buildZtvFile(tables, file, &layout);
    ASSERT_TRUE(s) << s.message;
    const RecordLayout &r = layout.records[0];
    EXPECT_GE(r.blockShift, 2);
    EXPECT_LE(r.subBlockShift, r.blockShift);
    for (uint64_t b = 0; b < r.blockCount; ++b) {
        uint64_t len = 2 * uint64_t(wordAt(file, r.blockTableWord + b + 1) -
                                    wordAt(file, r.blockTableWord + b));
        ASSERT_LE(len, 0x10000u + 2);
    }
    // Without exceptions the automatic choice is the exact model.
    std::vector<TableSpec> none{simpleTable(8, 1000)};
    none[0].blockShift = kAutoBlockShift;
    ASSERT_TRUE(buildZtvFile(none, file, &layout));
    EXPECT_EQ(layout.records[0].blockShift, 1);
}

TEST(FileStructure, BadDescriptionsAreRefusedWithAMessage) {
    struct Case {
        const char *what;
        std::function<void(std::vector<TableSpec> &)> damage;
        const char *says;
    };
    const Case cases[] = {
        {"no tables", [](auto &t) { t.clear(); }, "at least one table"},
        {"id of no material", [](auto &t) { t[0].endgameId = 3; }, "names no material"},
        {"black stronger", [](auto &t) { t[0].endgameId = 2 * 5 * 5 + 0 * 5 + 4; },
         "names no material"},
        {"same id twice", [](auto &t) { t.push_back(simpleTable(8, 10)); }, "twice"},
        {"no root 0", [](auto &t) { t[0].model = RuleModel{}; }, "root 0"},
        {"leaf 24", [](auto &t) { t[0].model.set(3, leaf(24)); }, "outside 0..23"},
        {"leaf -1 in a node", [](auto &t) { t[0].model.set(0, node({12}, leaf(-1), leaf(0))); },
         "outside 0..23"},
        {"opcode 131",
         [](auto &t) {
             t[0].model.set(0, node({12, 131}, leaf(8), leaf(0)));
         },
         "not an operator"},
        {"stack underflow", [](auto &t) { t[0].model.set(0, node({35}, leaf(8), leaf(0))); },
         "pops more"},
        {"two values left",
         [](auto &t) {
             t[0].model.set(0, node({12, 13}, leaf(8), leaf(0)));
         },
         "leaves 2"},
        {"empty program", [](auto &t) { t[0].model.set(0, node({}, leaf(8), leaf(0))); }, "empty"},
        {"map value 3", [](auto &t) { t[0].exceptionMap = 0xFFFF; }, "value 3"},
        {"exceptions without blocks", [](auto &t) { t[0].exceptions.add(5, 0); }, "stores none"},
        {"duplicate index",
         [](auto &t) {
             t[0].blockShift = 4;
             t[0].exceptions.add(5, 0);
             t[0].exceptions.add(5, 1);
         },
         "listed twice"},
        {"index beyond the table",
         [](auto &t) {
             t[0].blockShift = 4;
             t[0].exceptions.add(1000, 0);
         },
         "beyond"},
        {"block shift 32",
         [](auto &t) {
             t[0].blockShift = 32;
             t[0].exceptions.add(1, 0);
         },
         "block shift"},
        {"sub-block shift 19",
         [](auto &t) {
             t[0].indexCount = 1 << 22;
             t[0].blockShift = 22;
             t[0].subBlockShift = 19;
             t[0].exceptions.add(1, 0);
         },
         "sub-block shift"},
        {"sub-block above block",
         [](auto &t) {
             t[0].blockShift = 4;
             t[0].subBlockShift = 5;
             t[0].exceptions.add(1, 0);
         },
         "sub-block shift"},
        {"directory too large",
         [](auto &t) {
             t[0].blockShift = 16;
             t[0].subBlockShift = 0;
             t[0].exceptions.add(1, 0);
         },
         "sub-blocks per block"},
        {"block lists over 64 KiB",
         [](auto &t) {
             t[0].indexCount = 1 << 20;
             t[0].blockShift = 20;
             t[0].subBlockShift = 14;
             for (uint64_t i = 0; i < (1 << 20); i += 2)
                 t[0].exceptions.add(i, int(i >> 1) & 1);
         },
         "64 KiB"},
        {"index count over 32 bits", [](auto &t) { t[0].indexCount = uint64_t(1) << 33; },
         "32-bit size"},
        {"too many blocks",
         [](auto &t) {
             t[0].endgameId = uint32_t(endgameIdForMaterial("KRRKRR"));
             t[0].indexCount = uint64_t(1) << 40;
             t[0].blockShift = 4;
             t[0].exceptions.add(1, 0);
         },
         "too many"},
    };
    for (const Case &c : cases) {
        std::vector<TableSpec> tables{simpleTable(8, 1000)};
        c.damage(tables);
        std::vector<uint8_t> file;
        WriteStatus s = buildZtvFile(tables, file);
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_NE(s.message.find(c.says), std::string::npos) << c.what << ": " << s.message;
    }
}

TEST(FileStructure, WritingGoesThroughATemporaryFileAndFailsCleanly) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("ztv_writer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<TableSpec> tables{simpleTable(8, 1000)};
    std::vector<uint8_t> inMemory;
    ASSERT_TRUE(buildZtvFile(tables, inMemory));
    std::string path = (dir / "krk.ztv").string();
    ASSERT_TRUE(writeZtvFile(path, tables));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(onDisk, inMemory);
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    WriteStatus s = writeZtvFile((dir / "missing" / "x.ztv").string(), tables);
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.message.find("cannot create"), std::string::npos);
    // A refused description leaves an existing file untouched.
    tables[0].endgameId = 3;
    EXPECT_FALSE(writeZtvFile(path, tables).ok);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(again)), {}), inMemory);
    fs::remove_all(dir);
}

TEST(MaterialIds, TextAndIdsAgree) {
    struct Case {
        const char *text;
        int64_t id;
    };
    const Case cases[] = {
        {"KRK", 8},       {"KQK", 9},
        {"KPK", 5},       {"KRKP", 65},
        {"KPKR", 65},     {"krkp", 65},
        {"KR v KP", 65},  {"KBNK", 1 * 25 + 1 * 5 + 2},
        {"KPKP", 2 * 25}, {"KQRKQ", 2 * 125 + 3 * 25 + 4 * 5 + 4},
        {"KRRRRK", 1093}, {"KRKRR", 343},
        {"KK", -1},       {"KRRRKRR", -1},
        {"KXK", -1},      {"RKK", -1},
        {"KRK K", -1},    {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(endgameIdForMaterial(c.text), c.id) << c.text;
    int tables = 0;
    for (uint32_t id = 0; id < 3125; ++id) {
        std::string m = materialForEndgameId(id);
        if (m.empty())
            continue;
        ++tables;
        EXPECT_EQ(endgameIdForMaterial(m), int64_t(id)) << m;
    }
    // Index counts come from the library's index.
    EXPECT_EQ(indexCountForEndgameId(8), 2u * 462 * 64);                // KRK
    EXPECT_EQ(indexCountForEndgameId(5), 2u * 1806 * 48);               // KPK
    EXPECT_EQ(indexCountForEndgameId(50), 2u * 1806 * (48 * 48 + 14));  // KPKP with en passant
    EXPECT_EQ(indexCountForEndgameId(3), 0u);
    EXPECT_EQ(materialForEndgameId(65), "KRKP");
    EXPECT_GT(tables, 100);
}

TEST(ExceptionMap, StandardMapExpressesEveryWrongPrediction) {
    for (int model = 0; model < 3; ++model)
        for (int truth = 0; truth < 3; ++truth) {
            int cls = exceptionClass(kStandardExceptionMap, model, truth);
            if (model == truth) {
                EXPECT_EQ(cls, -1);
                continue;
            }
            ASSERT_GE(cls, 0);
            EXPECT_EQ(morvexil::mapException(kStandardExceptionMap, model, cls), truth);
        }
}

TEST(DamagedFiles, VariantsAreDistinctDamages) {
    std::vector<TableSpec> tables{simpleTable(65, 100000)};
    tables[0].blockShift = 10;
    tables[0].subBlockShift = 4;
    for (uint64_t i = 0; i < 100000; i += 37)
        tables[0].exceptions.add(i, int(i & 1));
    tables[0].model.set(
        0, node({12}, node({13}, leaf(8), leaf(16)), node({0, 76, 47}, leaf(0), leaf(8))));
    std::vector<uint8_t> file;
    FileLayout layout;
    ASSERT_TRUE(buildZtvFile(tables, file, &layout));
    auto variants = damagedVariants(file, layout);
    EXPECT_GT(variants.size(), 40u);
    std::set<std::string> names;
    for (const DamagedFile &d : variants) {
        EXPECT_TRUE(names.insert(d.name).second) << d.name;
        EXPECT_NE(d.bytes, file) << d.name;
    }
    // Mutation is deterministic per seed and changes something.
    std::vector<uint8_t> a = file, b = file;
    mutateFile(a, 42);
    mutateFile(b, 42);
    EXPECT_EQ(a, b);
    int changed = 0;
    for (uint64_t seed = 0; seed < 50; ++seed) {
        std::vector<uint8_t> m = file;
        mutateFile(m, seed);
        changed += m != file;
    }
    EXPECT_GT(changed, 45);
}

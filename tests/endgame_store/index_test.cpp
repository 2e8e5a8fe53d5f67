// The table index must be a bijection between canonical positions and
// [0, table size), and every symmetric form of a position must land on the
// same index.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "store/canonical.h"
#include "test_boards.h"

using namespace morvexil;
using namespace morvexil::test;

namespace {

int32_t kingDistance(int32_t a, int32_t b) {
    return std::max(std::abs((a & 7) - (b & 7)), std::abs((a >> 3) - (b >> 3)));
}

bool isPawn(int32_t code) { return code == kWhitePawn || code == kBlackPawn; }

// Collects canonical boards by index and reports the first clash: two
// different canonical positions that share an index.
struct IndexChecker {
    std::unordered_map<uint64_t, std::pair<uint64_t, uint64_t>> seen;
    int64_t clashes = 0;
    int64_t outOfRange = 0;

    uint64_t add(ProbeBoard b) {
        canonicalize(b);
        const uint64_t index = tableIndex(b);
        if (index >= tableSize(b))
            ++outOfRange;
        auto [it, inserted] = seen.emplace(index, keyOf(b));
        if (!inserted && it->second != keyOf(b))
            ++clashes;
        return index;
    }
};

// Is the canonical board fixed by the a1-h8 diagonal mirror as far as the
// kings go? Then the other men may legitimately come out in either of two
// mirrored forms.
bool kingsOnDiagonal(const ProbeBoard &c) {
    const int32_t w = c.squares[kWhiteKing][0], b = c.squares[kBlackKing][0];
    return c.counts[kWhitePawn] + c.counts[kBlackPawn] == 0 && (w & 7) == (w >> 3) &&
           (b & 7) == (b >> 3);
}

uint64_t canonicalIndex(ProbeBoard b) {
    canonicalize(b);
    return tableIndex(b);
}

// Checks that the colour mirror and the board symmetries allowed for the
// material give the same index; returns the number of mismatches.
int32_t symmetryMismatches(const ProbeBoard &b) {
    ProbeBoard c = b;
    canonicalize(c);
    const uint64_t index = tableIndex(c);
    ProbeBoard flipped = transformed(c, 64);
    canonicalize(flipped);
    const uint64_t flippedIndex = tableIndex(flipped);
    const bool pawns = b.counts[kWhitePawn] + b.counts[kBlackPawn] > 0;

    int32_t mismatches = 0;
    auto check = [&](const ProbeBoard &form) {
        const uint64_t i = canonicalIndex(form);
        if (i != index && !(kingsOnDiagonal(c) && i == flippedIndex))
            ++mismatches;
    };
    static constexpr int32_t kAll[] = {0, 7, 56, 63, 64, 64 | 7, 64 | 56, 64 | 63};
    for (int32_t code : kAll) {
        if (pawns && code != 0 && code != 7)
            continue;
        check(transformed(b, code));
        check(colourMirror(transformed(b, code)));
    }
    return mismatches;
}

}  // namespace

TEST(KingPairs, CountsAndCoverage) {
    int32_t largestPawnless = -1, largestPawn = -1;
    for (int32_t w = 0; w < 64; ++w) {
        for (int32_t b = 0; b < 64; ++b) {
            const KingPairEntry &p = pawnlessKingPairs[w * 64 + b];
            const KingPairEntry &q = pawnKingPairs[w * 64 + b];
            if (kingDistance(w, b) < 2) {
                EXPECT_EQ(p.index, -1);
                EXPECT_EQ(q.index, -1);
                continue;
            }
            ASSERT_GE(p.index, 0);
            ASSERT_GE(q.index, 0);
            largestPawnless = std::max<int32_t>(largestPawnless, p.index);
            largestPawn = std::max<int32_t>(largestPawn, q.index);
            // The symmetry leads to the representative, which maps to itself.
            const int32_t w1 = transformSquare(w, p.symmetry), b1 = transformSquare(b, p.symmetry);
            EXPECT_EQ(pawnlessKingPairs[w1 * 64 + b1].index, p.index);
            EXPECT_EQ(pawnlessKingPairs[w1 * 64 + b1].symmetry, 0);
            EXPECT_LT(w1 & 7, 4);
            EXPECT_LT(w1 >> 3, 4);
            EXPECT_LE(w1 >> 3, w1 & 7);  // the a1-d1-d4 triangle
            const int32_t w2 = transformSquare(w, q.symmetry);
            EXPECT_LT(w2 & 7, 4);
        }
    }
    EXPECT_EQ(largestPawnless + 1, kPawnlessKingPairs);
    EXPECT_EQ(largestPawn + 1, kPawnKingPairs);
}

// Every three-man material, every placement, both sides to move, given as
// the stronger side White and as the stronger side Black.
TEST(TableIndex, ThreeMenBijectionAndSymmetry) {
    for (int32_t type = 1; type <= 5; ++type) {
        for (int32_t colour = 0; colour < 2; ++colour) {
            const int32_t code = type + 6 * colour;
            IndexChecker checker;
            int32_t mismatches = 0;
            int64_t positions = 0;
            for (int32_t wk = 0; wk < 64; ++wk)
                for (int32_t bk = 0; bk < 64; ++bk) {
                    if (kingDistance(wk, bk) < 2)
                        continue;
                    for (int32_t s = 0; s < 64; ++s) {
                        if (s == wk || s == bk)
                            continue;
                        if (isPawn(code) && (s < 8 || s >= 56))
                            continue;
                        for (int32_t btm = 0; btm < 2; ++btm) {
                            ProbeBoard b = boardOf({{kWhiteKing, wk}, {kBlackKing, bk}, {code, s}},
                                                   kNoSquare, btm);
                            checker.add(b);
                            ++positions;
                            // Symmetry of every 7th position keeps the test quick.
                            if (positions % 7 == 0)
                                mismatches += symmetryMismatches(b);
                        }
                    }
                }
            SCOPED_TRACE("piece code " + std::to_string(code));
            EXPECT_EQ(checker.clashes, 0);
            EXPECT_EQ(checker.outOfRange, 0);
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// For 4- and 5-man materials: a few king pairs, with every placement of the
// other men, so that any two canonical positions that share an index and
// differ only in the other men show up.
TEST(TableIndex, FourAndFiveMenBijectionOnKingPairSlices) {
    struct Material {
        std::vector<int32_t> codes;
    };
    const std::vector<Material> materials = {
        {{kWhiteRook, kBlackPawn}},
        {{kWhiteQueen, kBlackRook}},
        {{kWhiteBishop, kWhiteKnight}},
        {{kWhitePawn, kWhitePawn}},
        {{kWhitePawn, kBlackPawn}},
        {{kWhiteKnight, kWhiteKnight, kBlackRook}},
        {{kWhiteRook, kWhitePawn, kBlackRook}},
        {{kWhitePawn, kWhitePawn, kBlackPawn}},
        {{kWhiteBishop, kWhiteBishop, kWhiteBishop}},
    };
    std::mt19937 random(12345);
    for (const Material &m : materials) {
        IndexChecker checker;
        int32_t mismatches = 0;
        const size_t others = m.codes.size();
        for (int32_t pair = 0; pair < (others == 2 ? 6 : 2); ++pair) {
            int32_t wk, bk;
            do {
                wk = int32_t(random() % 64);
                bk = int32_t(random() % 64);
            } while (kingDistance(wk, bk) < 2);
            const int32_t btm = pair & 1;
            std::vector<int32_t> squares(others, 0);
            // Odometer over all squares of the other men.
            while (true) {
                bool ok = true;
                for (size_t i = 0; i < others && ok; ++i) {
                    const int32_t s = squares[i];
                    if (s == wk || s == bk)
                        ok = false;
                    if (isPawn(m.codes[i]) && (s < 8 || s >= 56))
                        ok = false;
                    for (size_t j = 0; j < i && ok; ++j)
                        ok = squares[j] != s;
                }
                if (ok) {
                    std::vector<Man> men = {{kWhiteKing, wk}, {kBlackKing, bk}};
                    for (size_t i = 0; i < others; ++i)
                        men.push_back({m.codes[i], squares[i]});
                    ProbeBoard b = boardOf(men, kNoSquare, btm);
                    checker.add(b);
                    if (random() % 97 == 0)
                        mismatches += symmetryMismatches(b);
                }
                size_t i = 0;
                while (i < others && ++squares[i] == 64)
                    squares[i++] = 0;
                if (i == others)
                    break;
            }
        }
        EXPECT_EQ(checker.clashes, 0);
        EXPECT_EQ(checker.outOfRange, 0);
        EXPECT_EQ(mismatches, 0);
    }
}

// En-passant positions form a range of their own: every pair of capturer
// and victim, with other pawns anywhere, gets an index distinct from every
// other position, and the capturing pawn leads its list whatever the order.
TEST(TableIndex, EnPassantPositionsGetTheirOwnIndices) {
    IndexChecker checker;
    int32_t mismatches = 0;
    for (int32_t btm = 0; btm < 2; ++btm) {
        for (int32_t victimFile = 0; victimFile < 8; ++victimFile) {
            for (int32_t side = -1; side <= 1; side += 2) {
                const int32_t capturerFile = victimFile + side;
                if (capturerFile < 0 || capturerFile > 7)
                    continue;
                // White to move: the black pawn stands on the fifth rank.
                const int32_t rank = btm ? 3 : 4;
                const int32_t victim = rank * 8 + victimFile, capturer = rank * 8 + capturerFile;
                const int32_t ep = btm ? victim - 8 : victim + 8;
                const int32_t doubledFrom = btm ? victim - 16 : victim + 16;
                for (int32_t extra = 8; extra < 56; ++extra) {
                    if (extra == victim || extra == capturer || extra == ep || extra == doubledFrom)
                        continue;
                    for (int32_t wk : {0, 7, 60}) {
                        for (int32_t bk : {27, 58, 40}) {
                            if (kingDistance(wk, bk) < 2)
                                continue;
                            if (wk == extra || bk == extra || wk == victim || bk == victim ||
                                wk == capturer || bk == capturer || wk == ep || bk == ep)
                                continue;
                            const int32_t capturerCode = btm ? kBlackPawn : kWhitePawn;
                            const int32_t victimCode = btm ? kWhitePawn : kBlackPawn;
                            // A second pawn of the capturing side.
                            ProbeBoard b = boardOf({{kWhiteKing, wk},
                                                    {kBlackKing, bk},
                                                    {capturerCode, extra},
                                                    {capturerCode, capturer},
                                                    {victimCode, victim}},
                                                   ep, btm);
                            checker.add(b);
                            ProbeBoard plain = b;
                            plain.epSquare = kNoSquare;
                            checker.add(plain);
                            ProbeBoard c = b;
                            canonicalize(c);
                            const int32_t movers = c.blackToMove ? kBlackPawn : kWhitePawn;
                            const int32_t cep = c.epSquare;
                            const int32_t behind = c.blackToMove ? cep + 8 : cep - 8;
                            EXPECT_TRUE(c.squares[movers][0] == behind - 1 ||
                                        c.squares[movers][0] == behind + 1);
                            EXPECT_EQ(c.squares[movers == kWhitePawn ? kBlackPawn : kWhitePawn][0],
                                      behind);
                            mismatches += symmetryMismatches(b);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(checker.clashes, 0);
    EXPECT_EQ(checker.outOfRange, 0);
    EXPECT_EQ(mismatches, 0);
}

TEST(Canonical, StrongerSideBecomesWhiteAndKingGoesToTriangle) {
    // Black queen against white king: colours exchange, ranks mirror.
    ProbeBoard b = boardOf({{kWhiteKing, 63}, {kBlackKing, 0}, {kBlackQueen, 9}}, kNoSquare, 0);
    ProbeBoard c = b;
    EXPECT_TRUE(canonicalize(c));
    EXPECT_EQ(c.counts[kWhiteQueen], 1);
    EXPECT_EQ(c.counts[kBlackQueen], 0);
    EXPECT_EQ(c.blackToMove, 1);
    const int32_t wk = c.squares[kWhiteKing][0];
    EXPECT_LE(wk >> 3, wk & 7);
    EXPECT_LT(wk & 7, 4);

    // Equal material: Black to move exchanges colours, White to move does not.
    ProbeBoard even = boardOf(
        {{kWhiteKing, 4}, {kBlackKing, 60}, {kWhiteRook, 0}, {kBlackRook, 63}}, kNoSquare, 1);
    EXPECT_TRUE(canonicalize(even));
    EXPECT_EQ(even.equalMaterial, 1);
    EXPECT_EQ(even.blackToMove, 0);

    // In a pawnless table, Black to move lies one king-pair range further on.
    ProbeBoard w = boardOf({{kWhiteKing, 1}, {kBlackKing, 20}, {kWhiteRook, 40}}, kNoSquare, 0);
    ProbeBoard bl = w;
    bl.blackToMove = 1;
    canonicalize(w);
    canonicalize(bl);
    EXPECT_EQ(tableIndex(bl) - tableIndex(w), uint64_t(kPawnlessKingPairs) * 64);
}

TEST(TableIndex, SixMenIndicesFitTheirTables) {
    // The largest six-man spaces: four other men of one kind, and pawns with
    // en passant on both sides.
    ProbeBoard q = boardOf({{kWhiteKing, 0},
                            {kBlackKing, 63},
                            {kWhiteQueen, 60},
                            {kWhiteQueen, 61},
                            {kWhiteQueen, 62},
                            {kBlackQueen, 59}});
    canonicalize(q);
    EXPECT_LT(tableIndex(q), tableSize(q));
    ProbeBoard p = boardOf({{kWhiteKing, 0},
                            {kBlackKing, 63},
                            {kWhitePawn, 36},
                            {kWhitePawn, 53},
                            {kBlackPawn, 37},
                            {kBlackPawn, 10}},
                           45, 0);
    canonicalize(p);
    EXPECT_LT(tableIndex(p), tableSize(p));
    EXPECT_LT(tableSize(p), uint64_t(1) << 62);
}

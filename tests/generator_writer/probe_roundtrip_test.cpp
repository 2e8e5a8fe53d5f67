// Whole files probed through the library's exported interface: tables whose
// every index carries a value chosen by the test (the model predicts one
// value, the exception lists correct it everywhere else) must answer that
// value for every legal position, for its board-symmetric forms, and with
// 0 and 1 exchanged for its colour-mirrored form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "morvexil.h"
#include "rules/probe_board.h"
#include "store/canonical.h"
#include "writer/ztv_writer.h"

using namespace morvexil;
namespace w = morvexil::writer;

namespace {

constexpr int kModelValue = 1;  // every model predicts "White wins"

// The value the test gives a canonical index; for the 5-man table only a
// sample of indices gets its own value.
int chosenValue(uint64_t index) { return int(((index * 2654435761u) >> 7) % 3); }

struct Man {
    int code, square;
};

struct Position {
    std::vector<Man> men;
    int blackToMove = 0;
};

ProbeBoard boardOf(const Position &p) {
    ProbeBoard b;
    clearProbeBoard(b);
    for (const Man &m : p.men)
        addMan(b, m.code, m.square);
    b.blackToMove = p.blackToMove;
    return b;
}

// Canonical index of a position, and whether canonicalisation exchanged
// the colours.
uint64_t canonicalIndex(const Position &p, bool &exchanged) {
    ProbeBoard b = boardOf(p);
    exchanged = canonicalize(b);
    return tableIndex(b);
}

bool legal(const Position &p) {
    ProbeBoard b = boardOf(p);
    uint64_t seen = 0;
    for (const Man &m : p.men) {
        if (seen >> m.square & 1)
            return false;
        seen |= uint64_t(1) << m.square;
        if ((m.code == kWhitePawn || m.code == kBlackPawn) && (m.square < 8 || m.square >= 56))
            return false;
    }
    deriveBoard(b);
    return !sideNotToMoveInCheck(b);
}

Position randomPosition(std::mt19937_64 &rng, const std::vector<int> &codes) {
    while (true) {
        Position p;
        for (int code : codes)
            p.men.push_back({code, int(rng() % 64)});
        p.blackToMove = int(rng() & 1);
        if (legal(p))
            return p;
    }
}

int probe(const Position &p, int cacheOnly = 0) {
    std::vector<int32_t> pieces, squares;
    for (const Man &m : p.men) {
        pieces.push_back(m.code);
        squares.push_back(m.square);
    }
    pieces.push_back(ZTV_END_OF_LIST);
    squares.push_back(0);
    return probeZTV(pieces.data(), squares.data(), 64, p.blackToMove, cacheOnly);
}

// Board symmetries the material allows (files only with pawns), and the
// colour mirror.
Position transformed(const Position &p, int code) {
    Position q = p;
    for (Man &m : q.men)
        m.square = transformSquare(m.square, code);
    return q;
}
Position colourMirrored(const Position &p) {
    Position q = p;
    for (Man &m : q.men) {
        m.code = m.code >= 6 ? m.code - 6 : m.code + 6;
        m.square ^= 56;
    }
    q.blackToMove ^= 1;
    return q;
}
int exchangedResult(int r) { return r == 0 ? 1 : r == 1 ? 0 : r == 3 ? 4 : r == 4 ? 3 : r; }

const std::vector<int> kKrk{kWhiteKing, kWhiteRook, kBlackKing};
const std::vector<int> kKpk{kWhiteKing, kWhitePawn, kBlackKing};
const std::vector<int> kKrpkr{kWhiteKing, kWhiteRook, kWhitePawn, kBlackKing, kBlackRook};

std::string folder;
std::vector<Position> krpkrSample;

// Writes KRK and KPK with a chosen value at every index, KRPKR with chosen
// values at the indices of a sample of positions, and KQK as an unverified
// model; then initialises the library on that folder once.
class ProbeRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/ztv-probe-XXXXXX";
        folder = mkdtemp(pattern);
        std::vector<w::TableSpec> small;
        for (const char *material : {"KRK", "KPK"}) {
            w::TableSpec t;
            t.endgameId = uint32_t(w::endgameIdForMaterial(material));
            t.indexCount = w::indexCountForEndgameId(t.endgameId);
            t.model = w::RuleModel::constant(w::positionLeaf(kModelValue));
            t.blockShift = 10;
            t.subBlockShift = 4;
            for (uint64_t i = 0; i < t.indexCount; ++i)
                if (chosenValue(i) != kModelValue)
                    t.exceptions.add(
                        i, w::exceptionClass(t.exceptionMap, kModelValue, chosenValue(i)));
            small.push_back(std::move(t));
        }
        w::TableSpec unverified;
        unverified.endgameId = uint32_t(w::endgameIdForMaterial("KQK"));
        unverified.model = w::RuleModel::constant(w::positionLeaf(kModelValue));
        unverified.blockShift = kUnverifiedModel;
        small.push_back(std::move(unverified));
        w::WriteStatus s = w::writeZtvFile(folder + "/small.ztv", small);
        ASSERT_TRUE(s.ok) << s.message;

        std::mt19937_64 rng(99);
        w::TableSpec big;
        big.endgameId = uint32_t(w::endgameIdForMaterial("KRPKR"));
        big.model = w::RuleModel::constant(w::positionLeaf(kModelValue));
        big.blockShift = 14;
        big.subBlockShift = 6;
        for (int k = 0; k < 3000; ++k) {
            Position p = randomPosition(rng, kKrpkr);
            bool exchanged;
            uint64_t index = canonicalIndex(p, exchanged);
            if (chosenValue(index) == kModelValue)
                continue;
            krpkrSample.push_back(p);
            big.exceptions.add(
                index, w::exceptionClass(big.exceptionMap, kModelValue, chosenValue(index)));
        }
        // One index reached by two sample positions is listed once.
        w::ExceptionList unique;
        big.exceptions.normalise();
        for (size_t i = 0; i < big.exceptions.size(); ++i)
            if (i == 0 || big.exceptions.index(i) != big.exceptions.index(i - 1))
                unique.add(big.exceptions.index(i), big.exceptions.cls(i));
        big.exceptions = std::move(unique);
        std::vector<w::TableSpec> five;
        five.push_back(std::move(big));
        s = w::writeZtvFile(folder + "/krpkr.ztv", five);
        ASSERT_TRUE(s.ok) << s.message;

        ASSERT_EQ(initializeZtv(folder.c_str(), 0, 1, 0), 5);
    }
    static void TearDownTestSuite() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

}  // namespace

TEST_F(ProbeRoundTrip, EveryLegalPositionAnswersTheValueOfItsIndex) {
    std::mt19937_64 rng(1);
    for (const auto *codes : {&kKrk, &kKpk}) {
        const bool pawns = codes == &kKpk;
        for (int k = 0; k < 3000; ++k) {
            Position p = randomPosition(rng, *codes);
            bool exchanged;
            int expected = chosenValue(canonicalIndex(p, exchanged));
            ASSERT_FALSE(exchanged);
            ASSERT_EQ(probe(p), expected) << "position " << k;
            // Board-symmetric forms find their own index (the same one unless
            // the kings stand on a symmetry axis); the colour mirror is the
            // same canonical board with the answer exchanged.
            for (int code : pawns ? std::vector<int>{7}
                                  : std::vector<int>{7, 56, 63, 64, 64 | 7, 64 | 56, 64 | 63}) {
                Position q = transformed(p, code);
                ASSERT_EQ(probe(q), chosenValue(canonicalIndex(q, exchanged)))
                    << "position " << k << " symmetry " << code;
            }
            ASSERT_EQ(probe(colourMirrored(p)), exchangedResult(expected)) << "position " << k;
        }
    }
}

TEST_F(ProbeRoundTrip, IllegalPositionsAndUnverifiedModels) {
    // White to move with the black king in the rook's line: illegal.
    Position illegal{{{kWhiteKing, 0}, {kWhiteRook, 7}, {kBlackKing, 63}}, 0};
    EXPECT_EQ(probe(illegal), ZTV_ILLEGAL);
    // An unverified model answers its prediction, marked not verified.
    Position kqk{{{kWhiteKing, 0}, {kWhiteQueen, 17}, {kBlackKing, 63}}, 0};
    EXPECT_EQ(probe(kqk), ZTV_WHITE_WINS_UNVERIFIED);
}

TEST_F(ProbeRoundTrip, FiveManTableThroughTheCache) {
    ASSERT_FALSE(krpkrSample.empty());
    // Cache-only probes before any block was read: never a wrong verified
    // answer; an answer the exceptions would change comes back not verified.
    for (const Position &p : krpkrSample) {
        bool exchanged;
        int expected = chosenValue(canonicalIndex(p, exchanged));
        int r = probe(p, 1);
        ASSERT_TRUE(r == expected || r == kModelValue + 3) << r;
    }
    for (const Position &p : krpkrSample) {
        bool exchanged;
        int expected = chosenValue(canonicalIndex(p, exchanged));
        ASSERT_EQ(probe(p), exchanged ? exchangedResult(expected) : expected);
        ASSERT_EQ(probe(colourMirrored(p)), exchanged ? expected : exchangedResult(expected));
    }
    // Positions outside the sample answer the model's value.
    std::mt19937_64 rng(5);
    for (int k = 0; k < 500; ++k) {
        Position p = randomPosition(rng, kKrpkr);
        bool exchanged;
        uint64_t index = canonicalIndex(p, exchanged);
        int r = probe(p);
        ASSERT_TRUE(r == kModelValue || r == chosenValue(index)) << r;
    }
}

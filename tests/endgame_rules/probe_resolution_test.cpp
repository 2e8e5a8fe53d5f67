// Probe resolution over tables written by the ZTV writer: shortcuts without
// tables, models that send the recursion across captures and promotions
// into other tables, repetitions, mates and stalemates, exceptions at the
// root, missing and damaged tables.
#include "board_fixtures.h"

#include "probe_resolution.h"
#include "rules/operators.h"
#include "store/block_cache.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "writer/ztv_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace morvexil;
using namespace fixtures;
namespace w = morvexil::writer;

namespace {

class ProbeResolution : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvexil-rules-XXXXXX";
        const char *made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        forgetCatalogue();
        forgetBlockCache();
        setCacheBudgetBytes(uint64_t{1} << 20);
        library.verboseFlag = 0;
        libraryScratch().unverifiedFlag = 0;
    }
    void TearDown() override {
        forgetCatalogue();
        forgetBlockCache();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Writes one file holding the tables and catalogues it.
    void install(std::vector<w::TableSpec> tables, const std::string &name = "t.ztv") {
        std::string path = dir_ + "/" + name;
        w::WriteStatus status = w::writeZtvFile(path, tables);
        ASSERT_TRUE(status.ok) << status.message;
        ASSERT_GT(openZtvFile(path.c_str()), 0);
    }

    static w::TableSpec table(const char *material, w::RuleModel model) {
        w::TableSpec t;
        int64_t id = w::endgameIdForMaterial(material);
        EXPECT_GE(id, 0) << material;
        t.endgameId = uint32_t(id);
        t.model = std::move(model);
        return t;
    }

    static int32_t probe(const std::string &fen) {
        ProbeBoard b = boardFromFen(fen, false);
        return probePosition(b, 0, 0, 0, 0, 0);
    }

    // The same position with colours exchanged and the board turned over.
    static std::string mirrored(const std::string &fen) {
        ProbeBoard b = boardFromFen(fen);
        ProbeBoard m;
        clearProbeBoard(m);
        for (int32_t s = 0; s < 64; ++s)
            if (b.mailbox[s ^ 56] != kNoPiece)
                addMan(m, (b.mailbox[s ^ 56] + 6) % 12, s);
        m.blackToMove = 1 - b.blackToMove;
        m.epSquare = b.epSquare == kNoSquare ? kNoSquare : b.epSquare ^ 56;
        deriveBoard(m);
        return fenOf(m);
    }

    std::string dir_;
};

// A position tree leaf whose hint bits say either side may still win and
// neither holds a draw: the side to move loses unless its search finds a
// win (or a draw).
constexpr int kSearchBoth = w::positionLeaf(2, 3);

// White to move: a draw in hand and a win to look for (hint bit 2);
// Black to move: a plain draw.
w::Tree whiteLooksForWins() {
    return w::node({opWtm}, w::leaf(w::positionLeaf(2)), w::leaf(w::positionLeaf(2, 2)));
}

// The position tree everywhere, and the first move tree of one kind of man
// scoring `score` in every stage.
w::RuleModel searchingModel(const w::Tree &position, int moverType, int score) {
    w::RuleModel m;
    m.setAllPositionTrees(position);
    for (int stage : w::kStageBases)
        m.set(stage + w::moveTreeSlot(moverType, 0), w::leaf(score));
    return m;
}

}  // namespace

TEST_F(ProbeResolution, DrawsWithoutTablesAndIllegalPositions) {
    EXPECT_EQ(probe("8/8/8/3k4/8/8/8/K7 w - -"), 2);
    EXPECT_EQ(probe("8/8/8/3k4/8/8/8/KB6 b - -"), 2);
    EXPECT_EQ(probe("8/8/8/3k4/8/2n5/8/K7 w - -"), 2);
    EXPECT_EQ(libraryScratch().unverifiedFlag, 0);
    // The side not to move is in check.
    EXPECT_EQ(probe("3k4/8/8/8/8/8/8/K2R4 w - -"), 8);
    // No table at all: not verified.
    EXPECT_EQ(probe("3k4/8/8/8/8/8/8/K6R w - -"), 7);
    EXPECT_EQ(libraryScratch().unverifiedFlag, 1);
}

TEST_F(ProbeResolution, ConstantModelAnswersForBothColours) {
    install({table("KRK", w::RuleModel::constant(w::positionLeaf(1)))});
    for (const char *fen :
         {"3k4/8/8/8/8/8/8/K6R w - -", "3k4/8/8/8/8/8/8/K6R b - -", "8/8/2k5/8/8/5R2/8/7K b - -"}) {
        EXPECT_EQ(probe(fen), 1) << fen;
        EXPECT_EQ(probe(mirrored(fen)), 0) << mirrored(fen);
    }
    EXPECT_EQ(libraryScratch().unverifiedFlag, 0);
}

TEST_F(ProbeResolution, ExceptionCorrectsTheRootOnly) {
    const std::string drawn =
        "k7/8/1K6/8/8/8/8/7R b - -";  // not really a draw; the exception says so
    ProbeBoard b = boardFromFen(drawn, false);
    canonicalize(b);
    w::TableSpec t = table("KRK", w::RuleModel::constant(w::positionLeaf(1)));
    t.blockShift = w::kAutoBlockShift;
    // Class 0 of the standard map turns White wins into a draw.
    t.exceptions.add(tableIndex(b), w::exceptionClass(t.exceptionMap, 1, 2));
    install({t});
    EXPECT_EQ(probe(drawn), 2);
    EXPECT_EQ(probe(mirrored(drawn)), 2);
    EXPECT_EQ(probe("k7/8/1K6/8/8/8/8/6R1 b - -"), 1);
}

// An answer the exception data could not check stands as the model gives
// it, marked not verified: a model the file marks unverified, an exception
// block that a cache-only probe finds outside memory, and one that the
// file can no longer deliver. A block that is read verifies the answer.
TEST_F(ProbeResolution, AnswersWithoutTheirExceptionDataAreUnverified) {
    const std::string fen = "k7/8/1K6/8/8/8/8/6R1 b - -";
    ProbeBoard at = boardFromFen(fen, false);
    canonicalize(at);
    w::TableSpec krk = table("KRK", w::RuleModel::constant(w::positionLeaf(1)));
    krk.blockShift = w::kAutoBlockShift;
    krk.exceptions.add(tableIndex(at) + 1, w::exceptionClass(krk.exceptionMap, 1, 2));
    install({krk});
    w::TableSpec kqk = table("KQK", w::RuleModel::constant(w::positionLeaf(1)));
    kqk.blockShift = kUnverifiedModel;
    install({kqk}, "kqk.ztv");

    struct Case {
        const char *name;
        const char *fen;
        int32_t cacheOnly;
        int32_t unverified;
    };
    const Case cases[] = {
        {"unverified model", "k7/8/1K6/8/8/8/8/6Q1 b - -", 0, 1},
        {"block not in memory, cache only", fen.c_str(), 1, 1},
        {"block read", fen.c_str(), 0, 0},
        {"block in memory, cache only", fen.c_str(), 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        libraryScratch().unverifiedFlag = 0;
        ProbeBoard b = boardFromFen(c.fen, false);
        EXPECT_EQ(probePosition(b, c.cacheOnly, 0, 0, 0, 0), 1);
        EXPECT_EQ(libraryScratch().unverifiedFlag, c.unverified);
    }

    // The same table once its blocks are cut off the file.
    forgetCatalogue();
    forgetBlockCache();
    const std::string path = dir_ + "/t.ztv";
    ASSERT_GT(openZtvFile(path.c_str()), 0);
    const EndgameSlot *slot = lookupSlot(constructZtVId(&at));
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(truncate(path.c_str(), kArchiveHeaderBytes + off_t(slot->source->imageWords) * 4), 0);
    libraryScratch().unverifiedFlag = 0;
    EXPECT_EQ(probe(fen), 1);
    EXPECT_EQ(libraryScratch().unverifiedFlag, 1);
    EXPECT_EQ(slot->failedReads, 1);
}

TEST_F(ProbeResolution, CaptureLeadsIntoAnotherTable) {
    // KRKN says "draw, but look": captures by the rook are worth playing;
    // KRK says White wins.
    install({table("KRKN", searchingModel(whiteLooksForWins(), 4, 20)),
             table("KRK", w::RuleModel::constant(w::positionLeaf(1)))});
    const std::string canCapture = "6k1/8/8/8/8/8/8/K2n3R w - -";
    const std::string noCapture = "6k1/8/8/8/3n4/8/8/K6R w - -";
    EXPECT_EQ(probe(canCapture), 1);
    EXPECT_EQ(probe(noCapture), 2);
    EXPECT_EQ(probe(mirrored(canCapture)), 0);
    EXPECT_EQ(probe(mirrored(noCapture)), 2);
    // With Black to move the model's plain draw stands.
    EXPECT_EQ(probe("6k1/8/8/8/8/8/8/K2n3R b - -"), 2);
    EXPECT_EQ(libraryScratch().unverifiedFlag, 0);
}

TEST_F(ProbeResolution, MissingSuccessorTableMarksTheAnswerUnverified) {
    install({table("KRKN", searchingModel(whiteLooksForWins(), 4, 20))});
    EXPECT_EQ(probe("6k1/8/8/8/8/8/8/K2n3R w - -"), 2);
    EXPECT_EQ(libraryScratch().unverifiedFlag, 1);
}

TEST_F(ProbeResolution, PromotionLeadsIntoTheQueenTable) {
    install({table("KPK", searchingModel(whiteLooksForWins(), 1, 20)),
             table("KQK", w::RuleModel::constant(w::positionLeaf(1)))});
    EXPECT_EQ(probe("8/P7/8/8/8/8/6k1/K7 w - -"), 1);
    EXPECT_EQ(probe(mirrored("8/P7/8/8/8/8/6k1/K7 w - -")), 0);
    // Without the promotion in reach the model's draw stands.
    EXPECT_EQ(probe("8/8/8/8/P7/8/6k1/K7 w - -"), 2);
}

TEST_F(ProbeResolution, RepetitionFourPliesDownIsADraw) {
    // Each side's king may only step between a corner and the edge square
    // next to it; the knights block the other edge square. Every node
    // selects exactly one quiet king move, so the line repeats at once.
    w::Program toCornerEdge = {uint8_t(opSq0 + 5), opSqEdgeDist,   opIntEq0,
                               uint8_t(opSq0 + 5), opSqCornerDist, uint8_t(opIntGt0 + 1),
                               opBoolNot,          opBoolAnd};
    w::RuleModel m;
    m.setAllPositionTrees(w::leaf(kSearchBoth));
    m.set(42 + w::moveTreeSlot(0, 0), w::node(toCornerEdge, w::leaf(0), w::leaf(20)));
    install({table("KNKN", m)});
    int32_t before = libraryScratch().visitCounter;
    EXPECT_EQ(probe("7k/7n/8/8/8/8/N7/K7 w - -"), 2);
    // The root and four plies, the last of them the repetition.
    EXPECT_EQ(libraryScratch().visitCounter - before, 5);
}

TEST_F(ProbeResolution, MateKeepsTheLossStalemateIsADraw) {
    // White wins with hints that let Black search for a way out.
    install({table("KRK", w::RuleModel::constant(w::positionLeaf(1, 3)))});
    EXPECT_EQ(probe("k6R/8/1K6/8/8/8/8/8 b - -"), 1);  // mate
    EXPECT_EQ(probe("k7/8/K7/8/8/8/1R6/8 b - -"), 2);  // stalemate
}

TEST_F(ProbeResolution, StalemateWhenEveryReplyIsIllegal) {
    // White's only move is the en-passant capture, which opens the fifth
    // rank to the a5 rook; the move generator does not see that, the reply
    // comes back illegal, and the position is a stalemate.
    const std::string fen = "8/7k/6n1/r4pPK/8/8/8/8 w - f6";
    install({table("KRNPKP", searchingModel(w::leaf(kSearchBoth), 1, 20))});
    EXPECT_EQ(probe(fen), 2);
    ProbeBoard b = boardFromFen(fen);
    EXPECT_EQ(allMoves(b).size(), 1u);
}

TEST_F(ProbeResolution, DamagedModelAnswersInternalErrorAndDisablesTheTable) {
    w::RuleModel m;
    m.setAllPositionTrees(w::node({opBoolAnd}, w::leaf(8), w::leaf(8)));  // underflows the stack
    std::vector<w::TableSpec> tables{table("KRK", m)};
    std::vector<uint8_t> file;
    w::WriteOptions options;
    options.checkPrograms = false;
    w::WriteStatus status = w::buildZtvFile(tables, file, nullptr, options);
    ASSERT_TRUE(status.ok) << status.message;
    std::string path = dir_ + "/damaged.ztv";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ASSERT_GT(openZtvFile(path.c_str()), 0);
    library.verboseFlag = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(probe("3k4/8/8/8/8/8/8/K6R w - -"), 10);
    std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("damaged rule model"), std::string::npos) << said;
    EXPECT_NE(said.find("pops more values than it pushed"), std::string::npos) << said;
    EXPECT_EQ(lookupSlot(8)->unusable, 1);
    EXPECT_EQ(probe("3k4/8/8/8/8/8/8/K6R b - -"), 10);
}

TEST_F(ProbeResolution, RunawayRecursionIsStoppedWithAMessage) {
    // Every move of every man is worth a look and nobody holds a draw: the
    // search fans out until the cost budget ends each line.
    w::RuleModel m;
    m.setAllPositionTrees(w::leaf(kSearchBoth));
    for (int stage : w::kStageBases)
        for (int type = 0; type < 6; ++type)
            m.set(stage + w::moveTreeSlot(type, 0), w::leaf(23));
    install({table("KRKN", m), table("KRK", w::RuleModel::constant(w::positionLeaf(2)))});
    const std::string fen = "6k1/8/8/8/3n4/8/8/K6R w - -";
    int32_t before = libraryScratch().visitCounter;
    EXPECT_LE(probe(fen), 2);
    const int32_t visits = libraryScratch().visitCounter - before;
    EXPECT_GT(visits, 40);

    library.verboseFlag = 1;
    libraryScratch().visitBudget = visits / 2;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(probe(fen), 10);
    std::string said = ::testing::internal::GetCapturedStdout();
    libraryScratch().visitBudget = kVisitBudget;
    EXPECT_NE(said.find("probe abandoned"), std::string::npos) << said;
    // The table itself stays usable.
    EXPECT_LE(probe(fen), 2);
}

TEST_F(ProbeResolution, ColourMirroredPositionsGetMirroredResults) {
    // A model that reads the board: White wins when the rook attacks the
    // knight, else both sides search with their rook and king moves.
    w::RuleModel m;
    w::Tree position = w::node({uint8_t(opSq0 + 3), opSqAttByW}, w::leaf(kSearchBoth),
                               w::leaf(w::positionLeaf(1)));
    m.setAllPositionTrees(position);
    for (int stage : w::kStageBases) {
        m.set(stage + w::moveTreeSlot(4, 0), w::leaf(20));
        m.set(stage + w::moveTreeSlot(0, 0), w::leaf(16));
    }
    install({table("KRKN", m), table("KRK", w::RuleModel::constant(w::positionLeaf(1)))});
    Rng rng{2024};
    int wins[3] = {0, 0, 0};
    for (int n = 0; n < 300; ++n) {
        ProbeBoard b = randomBoard(rng, {kWhiteKing, kBlackKing, kWhiteRook, kBlackKnight});
        const std::string text = fenOf(b);
        int32_t r = probe(text), rm = probe(mirrored(text));
        ASSERT_LE(r, 2) << text;
        EXPECT_EQ(rm, r == 2 ? 2 : 1 - r) << text;
        ++wins[r];
    }
    EXPECT_GT(wins[1], 0);
    EXPECT_GT(wins[2], 0);
}

TEST_F(ProbeResolution, BoardsWithTwoMenOnOneSquareGetAnAnswerNotACrash) {
    // Quiet-mode callers are not checked for men sharing a square; the
    // recursion must still end with some result code.
    w::RuleModel m;
    m.setAllPositionTrees(w::leaf(kSearchBoth));
    for (int stage : w::kStageBases)
        for (int type = 0; type < 6; ++type)
            m.set(stage + w::moveTreeSlot(type, 0), w::leaf(23));
    install({table("KRKN", m), table("KRK", m), table("KNK", m), table("KRKR", m)});
    Rng rng{31337};
    int answered = 0;
    for (int n = 0; n < 300; ++n) {
        ProbeBoard b;
        clearProbeBoard(b);
        int32_t wk = rng.below(64), bk = rng.below(64);
        addMan(b, kWhiteKing, wk);
        addMan(b, kBlackKing, bk);
        addMan(b, kWhiteRook, rng.below(2) ? wk : rng.below(64));
        addMan(b, rng.below(2) ? kBlackKnight : kBlackRook, rng.below(2) ? bk : rng.below(64));
        b.blackToMove = rng.below(2);
        int32_t r = probePosition(b, 0, 0, 0, 0, 0);
        EXPECT_TRUE(r == 0 || r == 1 || r == 2 || r == 7 || r == 8 || r == 10) << r;
        ++answered;
    }
    EXPECT_EQ(answered, 300);
}

// The exported functions: argument checks, initialisation over a list of
// directories, the EPD text of canonical positions and the two reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "morvexil.h"
#include "store_fixtures.h"
#include "test_boards.h"

using namespace morvexil;
using namespace morvexil::test;

namespace {

struct ProbeCase {
    const char *what;
    std::vector<int32_t> pieces;  // 12 is appended
    std::vector<int32_t> squares;
    int32_t ep;
    int32_t blackToMove;
    int32_t verboseResult;
    int32_t quietResult;
};

int32_t probe(const ProbeCase &c) {
    std::vector<int32_t> pieces = c.pieces, squares = c.squares;
    pieces.push_back(12);
    squares.push_back(0);
    return probeZTV(pieces.data(), squares.data(), c.ep, c.blackToMove, 0);
}

std::string epd(std::vector<int32_t> pieces, std::vector<int32_t> squares, int32_t ep,
                int32_t btm) {
    pieces.push_back(12);
    squares.push_back(0);
    char buffer[128];
    const int32_t n = sprintEPD(buffer, pieces.data(), squares.data(), ep, btm);
    EXPECT_EQ(size_t(n), std::strlen(buffer));
    return buffer;
}

}  // namespace

// Refused before any table is consulted; the catalogue is empty here, so a
// sound list answers 7.
TEST(ProbeArguments, CheckedInEveryMode) {
    freshStore();
    library.initializationResult = 0;
    const std::vector<ProbeCase> cases = {
        {"sound list, no catalogue", {0, 6, 4}, {0, 63, 20}, 64, 0, 7, 7},
        {"six men", {0, 6, 4, 4, 10, 10}, {0, 63, 20, 21, 50, 51}, 64, 0, 7, 7},
        {"seven men", {0, 6, 4, 4, 10, 10, 2}, {0, 63, 20, 21, 50, 51, 30}, 64, 0, 7, 7},
        // More men of one kind than a board holds: still just too many men.
        {"seven men, five pawns", {0, 1, 1, 1, 1, 1, 6}, {0, 8, 9, 10, 11, 12, 63}, 64, 0, 7, 7},
        {"eight men, five rooks",
         {0, 4, 4, 4, 4, 4, 6, 7},
         {0, 1, 2, 3, 4, 5, 63, 48},
         64,
         0,
         7,
         7},
        {"six men, five rooks", {0, 4, 4, 4, 4, 4}, {0, 1, 2, 3, 4, 5}, 64, 0, 9, 9},
        {"piece code 13", {0, 6, 13}, {0, 63, 20}, 64, 0, 9, 9},
        {"negative piece code", {0, 6, -1}, {0, 63, 20}, 64, 0, 9, 9},
        {"square 64", {0, 6, 4}, {0, 64, 20}, 64, 0, 9, 9},
        {"pawn on the eighth rank", {0, 6, 1}, {0, 40, 60}, 64, 0, 9, 9},
        {"pawn on the first rank", {0, 6, 7}, {8, 40, 3}, 64, 0, 9, 9},
        {"en passant on the wrong rank", {0, 6, 1, 7}, {0, 63, 36, 35}, 35, 0, 9, 9},
        {"en passant without the pawns", {0, 6, 1, 7}, {0, 63, 36, 34}, 43, 0, 9, 9},
        {"en passant square out of range", {0, 6, 1, 7}, {0, 63, 36, 35}, 200, 0, 9, 9},
        {"en passant that fits", {0, 6, 1, 7}, {0, 63, 36, 35}, 43, 0, 7, 7},
        {"no black king", {0, 4, 4}, {0, 63, 20}, 64, 0, 9, 9},
        {"two white kings", {0, 0, 6}, {0, 9, 63}, 64, 0, 9, 9},
        {"two men on one square", {0, 6, 4}, {0, 63, 63}, 64, 0, 8, 8},
        {"a man on the en-passant square", {0, 6, 1, 7, 2}, {0, 63, 36, 35, 43}, 43, 0, 8, 8},
        {"side not to move in check", {0, 6, 4}, {0, 63, 7}, 64, 0, 8, 7},
    };
    for (const ProbeCase &c : cases) {
        library.verboseFlag = 1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(probe(c), c.verboseResult) << c.what;
        const std::string output = testing::internal::GetCapturedStdout();
        if (c.verboseResult == 9 || c.verboseResult == 8) {
            EXPECT_NE(output.find("Ztv:probeZTV: "), std::string::npos) << c.what;
        }
        library.verboseFlag = 0;
        EXPECT_EQ(probe(c), c.quietResult) << c.what;
    }
    EXPECT_EQ(probeZTV(nullptr, nullptr, 64, 0, 0), 9);
}

TEST(SprintEpd, CanonicalTextOfBothColours) {
    // Already canonical: king c1, king e5, queen d4.
    const std::string white = epd({0, 6, 5}, {2, 36, 27}, 64, 0);
    EXPECT_EQ(white, "8/8/8/4k3/3Q4/8/8/2K5 w - - ");
    // The colour mirror reads the same.
    EXPECT_EQ(epd({6, 0, 11}, {58, 28, 35}, 64, 1), white);
    // En passant, with the target in algebraic form.
    EXPECT_EQ(epd({0, 6, 1, 7}, {0, 63, 36, 35}, 43, 0), "7k/8/8/3pP3/8/8/8/K7 w - d6 ");
    // Every man is shown, not only the first four.
    const std::string six = epd({0, 6, 4, 1, 10, 7}, {2, 60, 20, 12, 50, 51}, 64, 0);
    int32_t men = 0;
    for (char c : six.substr(0, six.find(' ')))
        men += std::isalpha(static_cast<unsigned char>(c)) != 0;
    EXPECT_EQ(men, 6);
    // Nonsense is refused with an empty text.
    char buffer[128] = "x";
    const int32_t pieces[] = {0, 13, 12}, squares[] = {0, 5, 0};
    EXPECT_EQ(sprintEPD(buffer, pieces, squares, 64, 0), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(InitializeZtv, DirectoryListsAndRepeatedCalls) {
    TempDir a, b, c, none;
    freshStore();
    library.initializationResult = 0;
    writeTables(a.file("kqk.ztv"), {tableWith("KQK", 100, kCorrectModel, 0, {})});
    writeTables(b.file("krkp.ztv"), {tableWith("KRKP", 100, kCorrectModel, 0, {})});
    writeTables(c.file("krpkr.ztv"), {tableWith("KRPKR", 100, kUnverifiedModel, 0, {})});

    // Nothing found: 0, and the library stays ready for another scan.
    EXPECT_EQ(initializeZtv(none.path().c_str(), 1, 16, 0), 0);
    EXPECT_EQ(library.initializationResult, 0);
    // Too long a list is refused outright.
    const std::string tooLong(300, 'x');
    EXPECT_EQ(initializeZtv(tooLong.c_str(), 1, 16, 0), 0);

    const std::string list = " ;" + a.path() + ";" + b.path() + "  " + c.path() + "\t;\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(initializeZtv(list.c_str(), 1, 16, 0), 5);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind("Ztv:Morvexil 2.1 ", 0), 0u) << output;
    for (const char *material : {"KQK", "KRKP", "KRPKR"}) {
        ASSERT_NE(lookupSlot(idOf(material)), nullptr) << material;
        EXPECT_NE(lookupSlot(idOf(material))->record, nullptr) << material;
    }

    // A second call only reports; a new file is not seen.
    writeTables(a.file("kbnk.ztv"), {tableWith("KBNK", 100, kCorrectModel, 0, {})});
    testing::internal::CaptureStdout();
    EXPECT_EQ(initializeZtv(list.c_str(), 1, 16, 0), 5);
    output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Already initialized"), std::string::npos);
    EndgameSlot *kbnk = lookupSlot(idOf("KBNK"));
    EXPECT_TRUE(kbnk == nullptr || kbnk->record == nullptr);
    library.initializationResult = 0;
}

TEST(Summaries, CountersAndLines) {
    TempDir dir;
    freshStore();
    std::vector<std::pair<uint64_t, int>> exceptions;
    for (uint64_t i = 0; i < 4096; i += 3)
        exceptions.push_back({i, 1});
    writeTables(dir.file("tables.ztv"), {tableWith("KRKP", 4096, 10, 6, exceptions),
                                         tableWith("KQK", 100, kCorrectModel, 0, {}),
                                         tableWith("KRK", 100, kUnverifiedModel, 0, {})});
    ASSERT_EQ(openZtvFile(dir.file("tables.ztv").c_str()), 4);
    EndgameSlot &slot = *lookupSlot(idOf("KRKP"));
    // Two blocks read, one hit.
    EXPECT_EQ(doExceptionDecode(slot, 3, 0), 1);
    EXPECT_EQ(doExceptionDecode(slot, 4, 0), kNoException);
    EXPECT_EQ(doExceptionDecode(slot, 2048, 0), kNoException);

    const std::string probes = makeProbeSummary();
    EXPECT_NE(probes.find("tables.ztv: 3(=1+2-0)\n"), std::string::npos) << probes;
    EXPECT_NE(probes.find("Total probes(=cache+reads-released): 3(=1+2-0) ["), std::string::npos)
        << probes;
    EXPECT_EQ(slot.probes, 0);
    const std::string again = makeProbeSummary();
    EXPECT_EQ(again.find("tables.ztv"), std::string::npos) << again;

    const std::string tables = makeZtvSummary();
    EXPECT_NE(tables.find("tables.ztv correct model\n"), std::string::npos) << tables;
    EXPECT_NE(tables.find("tables.ztv unverified model\n"), std::string::npos) << tables;
    EXPECT_NE(tables.find("tables.ztv blocks:4 loaded:50.00%\n"), std::string::npos) << tables;
    EXPECT_NE(tables.find("blocks:4 load:50.0% cacheWritePoint:"), std::string::npos) << tables;
    EXPECT_NE(tables.find("FailedReads 0"), std::string::npos) << tables;
}

// A whole probe through the exports: the exception at the position's index
// turns the model's draw into a loss for White, the colour mirror answers
// the same with the colours exchanged, and a cache-only probe whose block
// is not in memory comes back "not verified".
TEST(ProbeZtv, ExceptionsCacheOnlyAndColourMirror) {
    TempDir dir;
    freshStore();
    library.initializationResult = 0;
    // King e1, rook a1, pawn d4 against king e8, rook h7; White to move.
    const std::vector<int32_t> pieces = {0, 4, 1, 6, 10, 12}, squares = {4, 0, 27, 60, 55, 0};
    ProbeBoard b = boardOf({{0, 4}, {4, 0}, {1, 27}, {6, 60}, {10, 55}});
    ASSERT_FALSE(canonicalize(b));
    const uint64_t index = tableIndex(b);

    writer::TableSpec t = tableWith("KRPKR", 0, 16, 8, {{index, 0}, {index + 1, 1}});
    t.indexCount = tableSize(b);
    writeTables(dir.file("krpkr.ztv"), {t});
    ASSERT_EQ(initializeZtv(dir.path().c_str(), 0, 1, 0), 5);

    EXPECT_EQ(probeZTV(pieces.data(), squares.data(), 64, 0, 1), 5);  // draw, not verified
    EXPECT_EQ(probeZTV(pieces.data(), squares.data(), 64, 0, 0), 0);  // the exception: Black wins
    EXPECT_EQ(probeZTV(pieces.data(), squares.data(), 64, 0, 1), 0);  // now in the cache

    // Colours exchanged and ranks mirrored, Black to move: White wins.
    std::vector<int32_t> mirrorPieces, mirrorSquares;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        mirrorPieces.push_back(pieces[i] < 6 ? pieces[i] + 6 : pieces[i] - 6);
        mirrorSquares.push_back(squares[i] ^ 56);
    }
    mirrorPieces.push_back(12);
    mirrorSquares.push_back(0);
    EXPECT_EQ(probeZTV(mirrorPieces.data(), mirrorSquares.data(), 64, 1, 0), 1);

    // K v K and K+N v K need no table.
    const int32_t kk[] = {0, 6, 12}, kkSquares[] = {0, 63, 0};
    EXPECT_EQ(probeZTV(kk, kkSquares, 64, 0, 0), 2);
    const int32_t kn[] = {0, 6, 2, 12}, knSquares[] = {0, 63, 30, 0};
    EXPECT_EQ(probeZTV(kn, knSquares, 64, 1, 0), 2);
    // No table for this material: 7.
    const int32_t kqk[] = {0, 6, 5, 12}, kqkSquares[] = {0, 63, 30, 0};
    EXPECT_EQ(probeZTV(kqk, kqkSquares, 64, 0, 0), 7);
    library.initializationResult = 0;
}

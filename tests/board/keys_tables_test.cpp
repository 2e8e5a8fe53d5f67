// The generator and key order are part of the book file format; the line
// tables feed pins, evasions and the vacated-square rays of make_move.
#include <gtest/gtest.h>

#include "board/keys.h"
#include "board/tables.h"
#include "board_helpers.h"

namespace {

// Squares count from a1 = 0 along the ranks: e4 is 3 * 8 + 4 = 28.
constexpr Square sq(const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

TEST(Random32, FirstDrawsFromTheSeedTable) {
    reset_random32();
    EXPECT_EQ(Random32(), 60494271u);
    EXPECT_EQ(Random32(), 1217451684u);
    EXPECT_EQ(Random32(), 928226186u);
}

// Each 64-bit key takes two draws, low word first, so pieceKeys[0][0] uses draws one and two and
// pieceKeys[0][1] starts with the third.
TEST(Keys, DrawOrderFixesEveryKey) {
    init_board_once();
    EXPECT_EQ(key_low(pieceKeys[0][0]), 60494271u);
    EXPECT_EQ(key_high(pieceKeys[0][0]), 1217451684u);
    EXPECT_EQ(key_low(pieceKeys[0][1]), 928226186u);

    // Replaying the generator in the documented order reproduces every table.
    reset_random32();
    // The order of these loops is what is being tested: 16 * 64 keys use 2048 draws before baseKey
    // gets its two, and one draw more or less would shift all that follow.
    for (int key = 0; key < 16; ++key) {
        for (int s = 0; s < 64; ++s) {
            uint64_t low = Random32(), high = Random32();
            ASSERT_EQ(pieceKeys[key][s], low | (high << 32)) << key << " " << s;
        }
    }
    uint64_t low = Random32(), high = Random32();
    EXPECT_EQ(baseKey, low | (high << 32));
    for (uint32_t k : epKeys)
        EXPECT_EQ(k, Random32());
    for (uint32_t k : castleKeys)
        EXPECT_EQ(k, Random32());
}

TEST(LineTables, StepsAlongSharedLines) {
    init_board_once();
    struct Case {
        const char *from, *to;
        int step, stepBeyond;
    };
    // stepBeyond is 0 when the line ends at the target: e4 to e7 can go on to e8, e4 to e8 cannot.
    // The a2 to h1 case guards against wrapping: the indexes 8 and 7 differ by one, yet the
    // squares share no line.
    const Case cases[] = {
        {"a1", "h8", 9, 0},  {"a1", "b3", 0, 0},   {"a1", "g7", 9, 9},  {"e4", "e8", 8, 0},
        {"e4", "e7", 8, 8},  {"h1", "a8", 7, 0},   {"d4", "a4", -1, 0}, {"d4", "b4", -1, -1},
        {"e4", "e4", 0, 0},  {"c6", "e4", -7, -7}, {"h8", "a1", -9, 0}, {"h3", "c8", 7, 0},
        {"b2", "a1", -9, 0}, {"g1", "h2", 9, 0},   {"d1", "d2", 8, 8},  {"a2", "h1", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lineStep[sq(c.from)][sq(c.to)], c.step) << c.from << c.to;
        EXPECT_EQ(lineStepBeyond[sq(c.from)][sq(c.to)], c.stepBeyond) << c.from << c.to;
    }
}

// Index 0 of pawnAttackers and rearSpan belongs to pawns moving up the board, but passMask uses
// index 1 for that direction. The first and last rank cases check that nothing is taken from
// beyond the board.
TEST(StaticTables, PawnAttackersAndSpans) {
    init_board_once();
    EXPECT_EQ(pawnAttackers[0][sq("e4")], squareBit[sq("d3")] | squareBit[sq("f3")]);
    EXPECT_EQ(pawnAttackers[0][sq("a4")], squareBit[sq("b3")]);
    EXPECT_EQ(pawnAttackers[0][sq("e1")], 0u);
    EXPECT_EQ(pawnAttackers[1][sq("h5")], squareBit[sq("g6")]);
    EXPECT_EQ(pawnAttackers[1][sq("e8")], 0u);
    EXPECT_EQ(rearSpan[0][sq("c3")], squareBit[sq("c2")] | squareBit[sq("c1")]);
    EXPECT_EQ(rearSpan[1][sq("c6")], squareBit[sq("c7")] | squareBit[sq("c8")]);
    // A pawn on e5 moving up: its own file ahead, the neighbouring files from
    // two ranks ahead (a pawn level with it on d6 or f6 is past it already).
    uint64_t expected = 0;
    for (const char *s : {"d7", "d8", "e6", "e7", "e8", "f7", "f8"})
        expected |= squareBit[sq(s)];
    EXPECT_EQ(passMask[1][sq("e5")], expected);
    EXPECT_EQ(passMask[0][sq("a1")], 0u);
    EXPECT_EQ(filesUpTo[2], fileMask[0] | fileMask[1] | fileMask[2]);
    EXPECT_EQ(filesFrom[6], fileMask[6] | fileMask[7]);
}

// Each mask has a zero bit for every right lost when its square is touched: e1 keeps 0xA000,
// clearing 0x1000 and 0x4000, which h1 and a1 clear singly. The & 0xF000 leaves the edge flags out
// of the comparison.
TEST(StaticTables, CastlingKeepMasks) {
    init_board_once();
    EXPECT_EQ(emptySquareWord[sq("e1")] & 0xF000, 0xA000u);
    EXPECT_EQ(emptySquareWord[sq("a1")] & 0xF000, 0xB000u);
    EXPECT_EQ(emptySquareWord[sq("h1")] & 0xF000, 0xE000u);
    EXPECT_EQ(emptySquareWord[sq("e8")] & 0xF000, 0x5000u);
    EXPECT_EQ(emptySquareWord[sq("a8")] & 0xF000, 0x7000u);
    EXPECT_EQ(emptySquareWord[sq("h8")] & 0xF000, 0xD000u);
    EXPECT_EQ(emptySquareWord[sq("d4")], 0xF000u);
    EXPECT_EQ(emptySquareWord[sq("a4")], 0xF000u | SQ_EDGE_FILE);
    EXPECT_EQ(emptySquareWord[sq("d8")], 0xF000u | SQ_EDGE_RANK);
}

}  // namespace

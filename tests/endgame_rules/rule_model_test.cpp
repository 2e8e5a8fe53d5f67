// Test programs and tree walking over hand-built images, the sound forms
// and the damaged ones.
#include "board_fixtures.h"

#include "rules/operators.h"
#include "rules/rule_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace morvexil;
using namespace fixtures;

namespace {

constexpr uint8_t kEnd = 0xFF;

int32_t test(const std::vector<uint8_t> &program, const ProbeBoard &b,
             ModelFault *fault = nullptr) {
    ModelFaultReport report;
    int32_t r = evaluateTest(program.data(), program.size(), b, &report);
    if (fault)
        *fault = report.fault;
    return r;
}

uint32_t node(uint32_t programOffset, uint32_t ifFalse, uint32_t ifTrue) {
    return programOffset | (ifFalse << 22) | (ifTrue << 27);
}

// An image: the bytecode area first, then the tree words, so that the
// last tree word is the end of the image.
struct Image {
    std::vector<uint32_t> words;
    std::vector<uint8_t> bytecode;
    std::vector<uint8_t> bytes;

    uint32_t program(std::vector<uint8_t> ops) {
        uint32_t at = uint32_t(bytecode.size());
        bytecode.insert(bytecode.end(), ops.begin(), ops.end());
        bytecode.push_back(kEnd);
        return at;
    }
    uint64_t firstWord() const { return (bytecode.size() + 3) / 4; }
    ModelArea area() {
        bytes = bytecode;
        bytes.resize(firstWord() * 4, 0);
        size_t at = bytes.size();
        bytes.resize(at + words.size() * 4);
        std::memcpy(bytes.data() + at, words.data(), words.size() * 4);
        return ModelArea{bytes.data(), bytes.size(), 0};
    }
};

const char *const kWhite = "7k/8/8/8/8/8/8/K6R w - -";
const char *const kBlack = "7k/8/8/8/8/8/8/K6R b - -";

}  // namespace

TEST(TestPrograms, ResultFollowsTheLastOperatorsType) {
    ProbeBoard w = boardFromFen(kWhite), b = boardFromFen(kBlack);
    EXPECT_EQ(test({opWtm, kEnd}, w), 1);
    EXPECT_EQ(test({opWtm, kEnd}, b), 0);
    EXPECT_EQ(test({opAttackedByW, kEnd}, w), 1);
    // A set result is judged on all 64 bits: h8 alone lies in the high word.
    EXPECT_EQ(test({opOccupiedB, kEnd}, w), 1);
    EXPECT_EQ(test({opOccupiedB, opOccupiedW, opSetAnd, kEnd}, w), 0);
    // A square result is judged on its value: a1 is square 0.
    EXPECT_EQ(test({opSq0, kEnd}, w), 0);
    EXPECT_EQ(test({uint8_t(opSq0 + 1), kEnd}, w), 1);
    EXPECT_EQ(test({uint8_t(opSq0 + 2), opSqRank, uint8_t(opIntGt0 + 6), kEnd}, w), 1);
    // Any byte of 131 or more ends a program.
    EXPECT_EQ(test({opBtm, 131, opWtm, kEnd}, w), 0);
    EXPECT_EQ(test({opQDraw, kEnd}, w), 0);
}

TEST(TestPrograms, DamagedProgramsAreRejected) {
    ProbeBoard w = boardFromFen(kWhite);
    struct Case {
        std::vector<uint8_t> program;
        ModelFault fault;
    };
    std::vector<uint8_t> tooDeep(kValueStackCells + 1, opWtm);
    tooDeep.push_back(kEnd);
    const Case cases[] = {
        {{opWtm}, ModelFault::programWithoutEnd},
        {{opWtm, opBtm, opBoolAnd}, ModelFault::programWithoutEnd},
        {{opBoolAnd, kEnd}, ModelFault::stackUnderflow},
        {{opWtm, opBoolAnd, kEnd}, ModelFault::stackUnderflow},
        {{opWtm, opSq0, opSq0, opSqKnightDist2, opSqKnightDist2, kEnd}, ModelFault::stackUnderflow},
        {{kEnd}, ModelFault::notOneValue},
        {{opWtm, opWtm, kEnd}, ModelFault::notOneValue},
        {tooDeep, ModelFault::stackOverflow},
        {{}, ModelFault::programWithoutEnd},
    };
    for (const Case &c : cases) {
        ModelFault fault;
        EXPECT_EQ(test(c.program, w, &fault), -1);
        EXPECT_EQ(fault, c.fault) << modelFaultText(c.fault);
    }
    std::vector<uint8_t> deepButSound(kValueStackCells, opWtm);
    deepButSound.insert(deepButSound.end(), kValueStackCells - 1, opBoolAnd);
    deepButSound.push_back(kEnd);
    EXPECT_EQ(test(deepButSound, w), 1);
}

TEST(TreeWalk, LeafOutcomesOfOneNode) {
    Image image;
    uint32_t wtm = image.program({opWtm});
    image.words = {node(wtm, 5, 9)};
    ModelArea area = image.area();
    EXPECT_EQ(evaluateTree(boardFromFen(kWhite), area, image.firstWord()), 9);
    EXPECT_EQ(evaluateTree(boardFromFen(kBlack), area, image.firstWord()), 5);
}

TEST(TreeWalk, NextWordAndBothSubtreeForms) {
    // Root: "White to move?" true -> 27 (second subtree), false -> 26 (first
    // subtree after the skip word). First subtree: "h8 occupied by Black?"
    // then a chain through outcome 25. Second subtree: "does the rook attack
    // h7?".
    Image image;
    uint32_t wtm = image.program({opWtm});
    uint32_t blackOnH8 = image.program({uint8_t(opSq0 + 2), opSqOccByB});
    uint32_t rookOnH7 =
        image.program({opAttackedByW, uint8_t(opSq0 + 2), opSqDecRank, opSetIsMember});
    uint32_t constFalse = image.program({opQDraw});
    image.words = {
        node(wtm, 26, 27),       // 0: root
        3,                       // 1: skip: the first subtree has 2 words
        node(blackOnH8, 1, 25),  // 2: first subtree
        node(constFalse, 7, 2),  // 3: reached through 25
        node(rookOnH7, 11, 12),  // 4: second subtree (1 + 3 words on from the root)
    };
    ModelArea area = image.area();
    uint64_t root = image.firstWord();
    EXPECT_EQ(evaluateTree(boardFromFen(kBlack), area, root), 7);
    EXPECT_EQ(evaluateTree(boardFromFen(kWhite), area, root), 12);
    EXPECT_EQ(evaluateTree(boardFromFen("7k/8/8/8/8/8/8/K5R1 w - -"), area, root), 11);
    // A tree may start anywhere in the image.
    EXPECT_EQ(evaluateTree(boardFromFen(kBlack), area, root + 3), 7);
    EXPECT_EQ(evaluateTree(boardFromFen(kBlack), area, root + 4), 12);
}

TEST(TreeWalk, DamagedTreesEndTheWalkAboveTheLeafRange) {
    struct Case {
        const char *what;
        std::vector<uint32_t> words;
        uint64_t root;
        ModelFault fault;
    };
    Image base;
    uint32_t wtm = base.program({opWtm});
    uint32_t bad = base.program({opBoolAnd});
    const Case cases[] = {
        {"root beyond the image", {node(wtm, 1, 2)}, 5, ModelFault::nodeOutsideImage},
        {"next word beyond the image", {node(wtm, 1, 25)}, 0, ModelFault::nodeOutsideImage},
        {"after-skip beyond the image", {node(wtm, 1, 26), 1}, 0, ModelFault::nodeOutsideImage},
        {"skip word missing", {node(wtm, 1, 27)}, 0, ModelFault::nodeOutsideImage},
        {"skip past the end", {node(wtm, 1, 27), 0x7FFFFFFF}, 0, ModelFault::nodeOutsideImage},
        {"outcome 24", {node(wtm, 1, 24)}, 0, ModelFault::badOutcome},
        {"outcome 28", {node(wtm, 1, 28)}, 0, ModelFault::badOutcome},
        {"outcome 31", {node(wtm, 1, 31)}, 0, ModelFault::badOutcome},
        {"program offset past the image",
         {node(0x3FFFFF, 1, 2)},
         0,
         ModelFault::programOutsideImage},
        {"underflowing program", {node(bad, 1, 2)}, 0, ModelFault::stackUnderflow},
    };
    for (const Case &c : cases) {
        Image image = base;
        image.words = c.words;
        ModelArea area = image.area();
        ModelFaultReport report;
        EXPECT_GT(evaluateTree(boardFromFen(kWhite), area, image.firstWord() + c.root, &report),
                  kLargestLeaf)
            << c.what;
        EXPECT_EQ(report.fault, c.fault) << c.what;
    }
    // A program that runs into the end of the image has no end byte.
    Image open;
    open.words = {node(0, 1, 2)};
    ModelArea area = open.area();
    area.bytecodeOffset = area.imageBytes - 1;  // its last byte (0x10, a push) ends the image
    ModelFaultReport report;
    EXPECT_EQ(evaluateTree(boardFromFen(kWhite), area, 0, &report), kDamagedModel);
    EXPECT_EQ(report.fault, ModelFault::programWithoutEnd);
    // A bytecode area that starts past the image.
    area.bytecodeOffset = area.imageBytes + 100;
    EXPECT_EQ(evaluateTree(boardFromFen(kWhite), area, 0, &report), kDamagedModel);
    EXPECT_EQ(report.fault, ModelFault::programOutsideImage);
}

TEST(TreeWalk, MoveFeaturesReplaceEachOther) {
    ProbeBoard b = boardFromFen("7k/8/8/8/8/8/4P3/K6R w - -");
    const int32_t men = b.featureCount;
    ASSERT_EQ(men, 5);  // Ka1, Pe2 and its promotion square, Rh1, kh8
    setMoveFeatures(b, makeMoveWord(sq("h1"), sq("h7")));
    setMoveFeatures(b, makeMoveWord(sq("e2"), sq("e4")));
    EXPECT_EQ(b.featureCount, men + 2);
    EXPECT_EQ(b.featureSquares[men], sq("e2"));
    EXPECT_EQ(b.featureSquares[men + 1], sq("e4"));
    EXPECT_EQ(b.featureSets[men] | b.featureSets[men + 1], 0u);
    EXPECT_EQ(b.featureSquares[men + 2], kNoSquare);
    // The programs see them as the next features after the men's.
    EXPECT_EQ(test({uint8_t(opSq0 + men + 1), opSqRank, uint8_t(opIntEq0 + 3), kEnd}, b), 1);
}

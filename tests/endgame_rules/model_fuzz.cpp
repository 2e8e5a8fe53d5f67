// Fuzzing of the rule-model machinery with random data: operators fed any
// stack cells, random programs and random tree images, and boards whose
// lists and mailbox disagree (two men on one square) through the move
// generators and the move maker. Run under AddressSanitizer in CI; any
// read outside a buffer, crash or broken invariant fails the test.
//
// Usage: endgame_rules_model_fuzz [rounds]
#include "rules/operators.h"
#include "rules/probe_board.h"
#include "rules/probe_moves.h"
#include "rules/rule_model.h"
#include "test_random.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace morvexil;

namespace {

int failures = 0;

void fail(const char *what, long long detail) {
    if (failures++ < 20)
        std::fprintf(stderr, "model fuzz: %s (%lld)\n", what, detail);
}

// A board of 2..6 men with one king of each colour; other men anywhere,
// possibly sharing a square, pawns possibly on the first or last rank.
ProbeBoard randomBoard(Rng &rng) {
    ProbeBoard b;
    clearProbeBoard(b);
    addMan(b, kWhiteKing, rng.below(64));
    addMan(b, kBlackKing, rng.below(64));
    int32_t others = rng.below(5);
    for (int32_t i = 0; i < others; ++i) {
        int32_t code = rng.below(12);
        if (code == kWhiteKing || code == kBlackKing)
            code += 1;
        addMan(b, code, rng.below(64));
    }
    b.blackToMove = rng.below(2);
    b.epSquare = rng.below(4) == 0 ? rng.below(65) : kNoSquare;
    if (rng.below(3) == 0)
        b.moveUnderConsideration = uint32_t(rng.below(4096));
    deriveBoard(b);
    return b;
}

StackCell randomCell(Rng &rng) {
    switch (rng.below(5)) {
    case 0: return uint64_t(rng.below(66));                 // squares, 64 and one past
    case 1: return uint64_t(uint32_t(rng.below(21) - 10));  // small integers
    case 2: return rng.below(2);                            // booleans
    case 3: return rng.next64();                            // any set
    default: return uint64_t(uint32_t(rng.next()));         // any low word
    }
}

void fuzzOperators(Rng &rng, const ProbeBoard &b) {
    for (int32_t opcode = 0; opcode < kOperatorCount; ++opcode) {
        const Operator &op = operatorTable[size_t(opcode)];
        StackCell stack[4];
        for (int32_t i = 0; i < op.argumentCount; ++i)
            stack[i] = randomCell(rng);
        StackCell *top = op.evaluate(stack + op.argumentCount, b);
        if (top != stack + 1)
            fail("operator moved the stack wrongly", opcode);
        if (op.resultType == kSquareValue && uint32_t(stack[0]) > 64)
            fail("square result above 64", opcode);
        if (opcode == opSqKnightDist2 && uint32_t(stack[0]) > 5)
            fail("knight distance above 5", opcode);
    }
}

void fuzzPrograms(Rng &rng, const ProbeBoard &b) {
    uint8_t program[48];
    int32_t length = 1 + rng.below(48);
    for (int32_t i = 0; i < length; ++i)
        program[i] =
            rng.below(8) == 0 ? uint8_t(131 + rng.below(125)) : uint8_t(rng.below(kOperatorCount));
    int32_t r = evaluateTest(program, uint64_t(length), b);
    if (r < -1 || r > 1)
        fail("test result out of range", r);
}

void fuzzTrees(Rng &rng, const ProbeBoard &b) {
    std::vector<uint8_t> image(size_t(4 * (1 + rng.below(64))));
    for (size_t i = 0; i < image.size(); i += 4) {
        uint32_t word;
        if (rng.below(2)) {
            // Node words with small program offsets and outcomes of every kind.
            word = uint32_t(rng.below(int32_t(image.size()) + 8)) |
                   (uint32_t(rng.below(32)) << 22) | (uint32_t(rng.below(32)) << 27);
        } else if (rng.below(2)) {
            word = uint32_t(rng.below(8));  // skip counts
        } else {
            word = uint32_t(rng.next());
        }
        std::memcpy(&image[i], &word, 4);
    }
    ModelArea area{image.data(), image.size(), uint64_t(rng.below(int32_t(image.size()) + 4))};
    ModelFaultReport report;
    int32_t r = evaluateTree(b, area, uint64_t(rng.below(int32_t(image.size() / 4) + 2)), &report);
    if (!(r >= 0 && r <= kLargestLeaf) && r != kDamagedModel)
        fail("tree result out of range", r);
    if (r == kDamagedModel && report.fault == ModelFault::none)
        fail("damage without a fault", r);
}

void fuzzMoves(ProbeBoard b) {
    b.moveCount = 0;
    generateCaptures(b);
    generateQuietMoves(b);
    if (b.moveCount < 0 || b.moveCount > kMaxProbeMoves)
        fail("move count out of range", b.moveCount);
    for (int32_t i = 0; i < b.moveCount; ++i) {
        uint32_t m = b.moves[i];
        (void)isTactical(b, m);
        (void)givesCheck(b, m);
        (void)isPawnMove(b, m);
        ProbeBoard next;
        MoveFault fault{};
        if (makeProbeMove(b, next, m, &fault)) {
            for (int32_t code = 0; code < kPieceCodes; ++code)
                if (next.counts[code] < 0 || next.counts[code] > kMaxMenPerCode)
                    fail("list count out of range", code);
            deriveBoard(next);
            (void)boardIsIllegal(next);
        } else if (fault.pieceCode < 0 || fault.pieceCode > kPieceCodes) {
            fail("fault without a piece code", fault.pieceCode);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 20000;
    Rng rng{0x9E3779B97F4A7C15ull};
    for (long round = 0; round < rounds; ++round) {
        ProbeBoard b = randomBoard(rng);
        (void)boardIsIllegal(b);
        (void)sideToMoveInCheck(b);
        fuzzOperators(rng, b);
        fuzzPrograms(rng, b);
        fuzzTrees(rng, b);
        if (round % 4 == 0)
            fuzzMoves(b);
    }
    if (failures) {
        std::fprintf(stderr, "model fuzz: %d failures\n", failures);
        return 1;
    }
    std::printf("model fuzz: %ld rounds clean\n", rounds);
    return 0;
}

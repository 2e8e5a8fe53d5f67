/*
 * Evaluates decision trees read from a table image. evaluateTree walks from node to node; at each
 * it has evaluateTest run the node's test program through runProgram on a small value stack, and
 * the 0 or 1 that comes back picks one of the node's two outcomes. Faults travel back through an
 * optional report, while the return value alone tells the caller that the walk failed.
 * setMoveFeatures prepares the board for trees that judge a single move and must run before they
 * are walked.
 */
#include "rules/rule_model.h"

#include "rules/operators.h"

#include <cstring>

namespace morvexil {

const char *modelFaultText(ModelFault fault) {
    switch (fault) {
    case ModelFault::none: return "no fault";
    case ModelFault::nodeOutsideImage: return "a tree node lies outside the image";
    case ModelFault::programOutsideImage: return "a test program starts outside the image";
    case ModelFault::programWithoutEnd: return "a test program has no end byte";
    case ModelFault::stackUnderflow: return "a test program pops more values than it pushed";
    case ModelFault::stackOverflow: return "a test program overflows the value stack";
    case ModelFault::notOneValue: return "a test program does not leave exactly one value";
    case ModelFault::badOutcome: return "a tree node has an unknown outcome";
    }
    return "unknown fault";
}

namespace {

// Returns false so that callers can report and leave in one statement; a null report is allowed.
bool fail(ModelFaultReport *report, ModelFault fault, uint64_t where) {
    if (report)
        *report = ModelFaultReport{fault, where};
    return false;
}

}  // namespace

bool runProgram(const uint8_t *program, uint64_t length, const ProbeBoard &board, uint64_t &bottom,
                int32_t &resultType, ModelFaultReport *report) {
    StackCell stack[kValueStackCells];
    StackCell *top = stack;
    int32_t lastType = kNoValue;
    for (uint64_t i = 0;; ++i) {
        // Checked before the read, so a program without an end byte stops at the image's end.
        if (i >= length)
            return fail(report, ModelFault::programWithoutEnd, i);
        uint8_t opcode = program[i];
        if (opcode >= kOperatorCount)
            break;
        const Operator &op = operatorTable[opcode];
        ptrdiff_t depth = top - stack;
        // Operators work on the bare stack pointer, so the depth must be checked before they run.
        if (depth < op.argumentCount)
            return fail(report, ModelFault::stackUnderflow, i);
        // An operator replaces its arguments with one value. With 64 cells in use, one without
        // arguments would need 65 and fails, while one taking two leaves 63.
        if (depth - op.argumentCount + 1 > kValueStackCells)
            return fail(report, ModelFault::stackOverflow, i);
        top = op.evaluate(top, board);
        lastType = op.resultType;
    }
    // An empty program also ends here, with no value at all.
    if (top - stack != 1)
        return fail(report, ModelFault::notOneValue, 0);
    bottom = stack[0];
    resultType = lastType;
    return true;
}

int32_t evaluateTest(const uint8_t *program, uint64_t length, const ProbeBoard &board,
                     ModelFaultReport *report) {
    uint64_t bottom;
    int32_t type;
    if (!runProgram(program, length, board, bottom, type, report))
        return -1;
    // Square sets use all 64 bits, other types just the low 32: a cell of 0x100000000 is true as a
    // set and false otherwise.
    if (type == kSquareSetValue)
        return bottom != 0;
    return static_cast<uint32_t>(bottom) != 0;
}

int32_t evaluateTree(const ProbeBoard &board, const ModelArea &model, uint64_t node,
                     ModelFaultReport *report) {
    uint64_t words = model.imageBytes / 4;
    auto wordAt = [&](uint64_t index) {
        uint32_t w;
        // Copying bytes avoids any demand on the image's alignment.
        std::memcpy(&w, model.image + 4 * index, 4);
        return w;
    };
    for (;;) {
        // Also ends runaway walks: the outcomes that continue all raise `node`, so it finally
        // reaches a leaf or this limit.
        if (node >= words) {
            fail(report, ModelFault::nodeOutsideImage, 4 * node);
            return kDamagedModel;
        }
        uint32_t word = wordAt(node);
        uint64_t programAt = model.bytecodeOffset + (word & 0x3FFFFF);
        if (programAt >= model.imageBytes) {
            fail(report, ModelFault::programOutsideImage, programAt);
            return kDamagedModel;
        }
        ModelFaultReport programFault;
        int32_t t = evaluateTest(model.image + programAt, model.imageBytes - programAt, board,
                                 &programFault);
        if (t < 0) {
            // Reports the start of the program, not the place inside it where the fault arose.
            fail(report, programFault.fault, programAt);
            return kDamagedModel;
        }
        // t is 0 or 1, so the shift is 22 or 27.
        uint32_t outcome = (word >> (22 + 5 * t)) & 31;
        if (outcome <= kLargestLeaf)
            return static_cast<int32_t>(outcome);
        if (outcome == 25) {
            node += 1;
        } else if (outcome == 26) {
            node += 2;
        } else if (outcome == 27) {
            if (node + 1 >= words) {
                fail(report, ModelFault::nodeOutsideImage, 4 * (node + 1));
                return kDamagedModel;
            }
            // The skip is added in 64 bits and cannot wrap; the loop head checks the new node. If
            // node 100 is followed by a skip word of 5, outcome 26 leads to 102 and outcome 27 to
            // 106.
            node += 1 + uint64_t{wordAt(node + 1)};
        } else {
            fail(report, ModelFault::badOutcome, 4 * node);
            return kDamagedModel;
        }
    }
}

void setMoveFeatures(ProbeBoard &board, uint32_t move) {
    // A non-zero move means that the last two features belong to it. They are removed and cleared
    // first, so features do not pile up from move to move.
    if (board.moveUnderConsideration != 0 && board.featureCount >= 2) {
        board.featureCount -= 2;
        for (int32_t i = board.featureCount; i < board.featureCount + 2; ++i) {
            board.featureSquares[i] = kNoSquare;
            board.featureSets[i] = 0;
        }
    }
    board.moveUnderConsideration = move;
    if (board.featureCount + 2 > kMaxFeatures)
        return;
    board.featureSquares[board.featureCount] = static_cast<int32_t>(moveFrom(move));
    board.featureSets[board.featureCount++] = 0;
    board.featureSquares[board.featureCount] = static_cast<int32_t>(moveTo(move));
    board.featureSets[board.featureCount++] = 0;
}

}  // namespace morvexil

// Rule models: decision trees whose nodes run small postfix test programs
// over the features of a derived probe board.
//
// A tree node is one 32-bit word: bits 0..21 the byte offset of its test
// program in the bytecode area, bits 22..26 the outcome when the test is
// false, bits 27..31 when it is true. Outcomes 0..23 are leaves; 25 goes on
// with the next word, 26 with the word after next (the next word is this
// node's skip count), 27 with the word at node + 1 + skip count. Skips only
// ever go forward, so a walk always ends.
//
// Everything here reads a table image that came from a file, so every node
// and program offset is checked against the image before use, and a
// program runs on a bounded stack that it may neither underflow nor leave
// in any state but one value.
#ifndef MORVEXIL_RULES_RULE_MODEL_H
#define MORVEXIL_RULES_RULE_MODEL_H

#include "rules/probe_board.h"

#include <cstddef>
#include <cstdint>

namespace morvexil {

// Cells of the value stack of one test program.
inline constexpr int32_t kValueStackCells = 64;

// A table's model as it lies in its image.
struct ModelArea {
    const uint8_t *image;
    uint64_t imageBytes;
    uint64_t bytecodeOffset;  // byte offset of the bytecode area in the image
};

// What is wrong with a damaged model.
enum class ModelFault : int32_t {
    none = 0,
    nodeOutsideImage,     // a node or skip word lies beyond the image
    programOutsideImage,  // a program starts beyond the image
    programWithoutEnd,    // no byte of 131 or more before the image ends
    stackUnderflow,       // an operator found fewer values than it takes
    stackOverflow,        // more values than the stack holds
    notOneValue,          // the program left no value or more than one
    badOutcome,           // a node outcome of 24 or 28..31
};

struct ModelFaultReport {
    ModelFault fault = ModelFault::none;
    uint64_t where = 0;  // byte offset in the image of the node or program
};

// Text for a fault, for log messages.
const char *modelFaultText(ModelFault fault);

// Any leaf value above this marks a walk that met a damaged model.
inline constexpr int32_t kLargestLeaf = 23;
inline constexpr int32_t kDamagedModel = 32;

// Runs one program of at most `length` bytes: 0 or 1, or -1 when the
// program is damaged (reported in `report`).
int32_t evaluateTest(const uint8_t *program, uint64_t length, const ProbeBoard &board,
                     ModelFaultReport *report = nullptr);

// Runs one program and hands back the bottom stack cell and the type of
// its last operator: what evaluateTest judges. False when damaged.
bool runProgram(const uint8_t *program, uint64_t length, const ProbeBoard &board, uint64_t &bottom,
                int32_t &resultType, ModelFaultReport *report = nullptr);

// Walks one tree from the node at word index `rootWord` of the image and
// returns its leaf (0..23), or kDamagedModel with the fault in `report`.
int32_t evaluateTree(const ProbeBoard &board, const ModelArea &model, uint64_t rootWord,
                     ModelFaultReport *report = nullptr);

// Installs a move under consideration (from * 64 + to in its low 12 bits),
// replacing the two features of the previous one.
void setMoveFeatures(ProbeBoard &board, uint32_t move);

}  // namespace morvexil

#endif  // MORVEXIL_RULES_RULE_MODEL_H

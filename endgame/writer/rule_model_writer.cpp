// Rule-model trees as node words, and their test programs.
#include "writer/file_parts.h"

#include <algorithm>
#include <array>

namespace morvexil::writer {

namespace {

// Values each operator pops; every operator pushes one.
constexpr std::array<uint8_t, kOperatorCount> kOperatorArguments = [] {
    std::array<uint8_t, kOperatorCount> a{};
    auto range = [&](int first, int last, int n) {
        for (int op = first; op <= last; ++op) a[size_t(op)] = uint8_t(n);
    };
    range(0, 33, 0);     // feature squares, side to move, board sets, feature sets
    range(34, 34, 1);    // boolNot
    range(35, 37, 2);    // boolAnd, boolOr, boolXor
    range(38, 41, 1);    // intNegate .. intBtmInc
    range(42, 46, 2);    // intCondInc .. intSub
    range(47, 83, 1);    // comparisons with constants, square properties
    range(84, 94, 2);    // relations of two squares
    range(95, 95, 3);    // sqKnightDist2
    range(96, 97, 2);    // pawn stop margins
    range(98, 98, 1);    // sqPawnPromDist
    range(99, 103, 2);   // sqMean, x-rays
    range(104, 104, 3);  // sqRelDist
    range(105, 119, 1);  // attacks from a square, set predicates
    range(120, 122, 2);  // set membership
    range(123, 126, 1);  // setSize .. setNegate
    range(127, 130, 2);  // set algebra
    return a;
}();

constexpr int kReaderStackCells = 40;
constexpr uint32_t kLargestProgramOffset = (1u << 22) - 1;

}  // namespace

uint32_t ProgramArea::offsetOf(const Program &program) {
    auto found = offsets_.find(program);
    if (found != offsets_.end()) return found->second;
    uint32_t offset = uint32_t(bytes_.size());
    bytes_.insert(bytes_.end(), program.begin(), program.end());
    bytes_.push_back(kProgramEnd);
    offsets_.emplace(program, offset);
    return offset;
}

std::string checkProgram(const Program &program) {
    if (program.empty()) return "empty test program";
    int depth = 0;
    for (size_t i = 0; i < program.size(); ++i) {
        int op = program[i];
        if (op >= kOperatorCount)
            return "opcode " + std::to_string(op) + " at byte " + std::to_string(i) +
                   " is not an operator";
        depth -= kOperatorArguments[size_t(op)];
        if (depth < 0)
            return "opcode " + std::to_string(op) + " at byte " + std::to_string(i) +
                   " pops more values than the program pushed";
        if (++depth > kReaderStackCells) return "test program needs more than 40 stack cells";
    }
    if (depth != 1)
        return "test program leaves " + std::to_string(depth) + " values instead of one";
    return {};
}

namespace {

constexpr uint8_t kWtm = 12;   // any program with one value serves a lone leaf

std::string encodeNode(const TreeNode &node, ProgramArea &programs, bool checkPrograms,
                       std::vector<uint32_t> &words, int depth) {
    if (depth > 10000) return "tree deeper than 10000 nodes";
    if (checkPrograms) {
        std::string why = checkProgram(node.test);
        if (!why.empty()) return why;
    }
    for (const Tree *branch : {&node.ifFalse, &node.ifTrue})
        if (branch->isLeaf() && (branch->leaf < 0 || branch->leaf > kMaxLeafValue))
            return "leaf value " + std::to_string(branch->leaf) + " outside 0..23";
    uint32_t offset = programs.offsetOf(node.test);
    if (offset > kLargestProgramOffset) return "bytecode area larger than 4 MiB";

    size_t at = words.size();
    words.push_back(0);
    uint32_t outFalse, outTrue;
    const Tree &f = node.ifFalse, &t = node.ifTrue;
    std::string why;
    if (f.isLeaf() && t.isLeaf()) {
        outFalse = uint32_t(f.leaf);
        outTrue = uint32_t(t.leaf);
    } else if (f.isLeaf() || t.isLeaf()) {
        // One subtree: it follows the node directly.
        const Tree &sub = f.isLeaf() ? t : f;
        outFalse = f.isLeaf() ? uint32_t(f.leaf) : kNextWord;
        outTrue = t.isLeaf() ? uint32_t(t.leaf) : kNextWord;
        why = encodeNode(*sub.node, programs, checkPrograms, words, depth + 1);
    } else {
        // Two subtrees: a skip word, the first subtree, then the second one
        // at node + 1 + skip.
        const Tree &first = node.trueSubtreeFirst ? t : f;
        const Tree &second = node.trueSubtreeFirst ? f : t;
        outFalse = node.trueSubtreeFirst ? kSkipTo : kAfterSkip;
        outTrue = node.trueSubtreeFirst ? kAfterSkip : kSkipTo;
        size_t skip = words.size();
        words.push_back(0);
        why = encodeNode(*first.node, programs, checkPrograms, words, depth + 1);
        if (why.empty()) {
            words[skip] = uint32_t(words.size() - skip);   // first subtree's length + 1
            why = encodeNode(*second.node, programs, checkPrograms, words, depth + 1);
        }
    }
    words[at] = offset | (outFalse << 22) | (outTrue << 27);
    return why;
}

}  // namespace

std::string encodeTree(const Tree &tree, ProgramArea &programs, bool checkPrograms,
                       std::vector<uint32_t> &words) {
    if (tree.isLeaf()) {
        TreeNode lone{Program{kWtm}, tree, tree, false};
        return encodeNode(lone, programs, checkPrograms, words, 0);
    }
    return encodeNode(*tree.node, programs, checkPrograms, words, 0);
}

}  // namespace morvexil::writer

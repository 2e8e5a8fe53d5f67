// Rule-model trees as node words, and their test programs.
#include "writer/file_parts.h"

#include "rules/operators.h"

#include <algorithm>
#include <array>

namespace morvexil::writer {

namespace {

constexpr int kReaderStackCells = 40;
// The offset fills the low 22 bits of a node word, so a larger one would spill into the outcome
// fields.
constexpr uint32_t kLargestProgramOffset = (1u << 22) - 1;

}  // namespace

// Programs are looked up by their bytes without the end marker, which is added only in the area. A
// first program of 3 bytes gets offset 0 and takes 4 bytes, so the next new one starts at 4.
uint32_t ProgramArea::offsetOf(const Program &program) {
    auto found = offsets_.find(program);
    if (found != offsets_.end())
        return found->second;
    uint32_t offset = uint32_t(bytes_.size());
    bytes_.insert(bytes_.end(), program.begin(), program.end());
    bytes_.push_back(kProgramEnd);
    offsets_.emplace(program, offset);
    return offset;
}

// Runs the program on a stack of types instead of values, so underflow, mismatched arguments and
// depth show up without a position. The first failing opcode ends the check and is named in the
// message.
std::string checkProgram(const Program &program) {
    if (program.empty())
        return "empty test program";
    // Booleans, integers and squares share a cell's low 32 bits and mix
    // freely; a square set where one of them belongs, or the reverse, is a
    // malformed model.
    auto isSet = [](int32_t type) { return type == kSquareSetValue; };
    std::vector<int32_t> types;
    for (size_t i = 0; i < program.size(); ++i) {
        int op = program[i];
        const std::string where = "opcode " + std::to_string(op) + " at byte " + std::to_string(i);
        // Must come before the table lookup below, which uses the opcode as its index.
        if (op >= kOperatorCount)
            return where + " is not an operator";
        const Operator &o = operatorTable[size_t(op)];
        if (int(types.size()) < o.argumentCount)
            return where + " pops more values than the program pushed";
        for (int a = 0; a < o.argumentCount; ++a) {
            // The arguments are the topmost types, with argument 0 the deepest of them.
            int32_t given = types[types.size() - size_t(o.argumentCount) + size_t(a)];
            if (isSet(given) != isSet(o.argumentTypes[a]))
                return where + " (" + o.name + ") gets " +
                       (isSet(given) ? "a square set" : "a single value") + " as argument " +
                       std::to_string(a + 1);
        }
        types.resize(types.size() - size_t(o.argumentCount));
        types.push_back(o.resultType);
        // Depth is measured after each operator has popped its arguments and pushed its result.
        if (types.size() > size_t(kReaderStackCells))
            return "test program needs more than 40 stack cells";
    }
    if (types.size() != 1)
        return "test program leaves " + std::to_string(types.size()) + " values instead of one";
    return {};
}

namespace {

constexpr uint8_t kWtm = 12;  // any program with one value serves a lone leaf

// Writes a node before its subtrees, recursing for each branch that is not a leaf. The node word
// holds the program offset in bits 0-21, the false outcome in bits 22-26 and the true outcome in
// bits 27-31; an outcome is either a leaf value or a code saying where the subtree lies.
std::string encodeNode(const TreeNode &node, ProgramArea &programs, bool checkPrograms,
                       std::vector<uint32_t> &words, int depth) {
    if (depth > 10000)
        return "tree deeper than 10000 nodes";
    if (checkPrograms) {
        std::string why = checkProgram(node.test);
        if (!why.empty())
            return why;
    }
    // Checked before packing, because a negative or oversized leaf would overwrite neighbouring
    // bits of the node word.
    for (const Tree *branch : {&node.ifFalse, &node.ifTrue})
        if (branch->isLeaf() && (branch->leaf < 0 || branch->leaf > kMaxLeafValue))
            return "leaf value " + std::to_string(branch->leaf) + " outside 0..23";
    uint32_t offset = programs.offsetOf(node.test);
    if (offset > kLargestProgramOffset)
        return "bytecode area larger than 4 MiB";

    // Reserves the node's place by index, not by reference, since the recursion appends to words
    // and may move its storage.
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
            // With the node at word 0 and the skip word at 1, a first subtree of 3 words fills 2
            // to 4. The size is then 5, the skip is 5 - 1 = 4, and the second subtree starts at 0
            // + 1 + 4 = 5.
            words[skip] = uint32_t(words.size() - skip);  // first subtree's length + 1
            why = encodeNode(*second.node, programs, checkPrograms, words, depth + 1);
        }
    }
    // Filled in even when a subtree failed; the caller must go by the returned text, as words then
    // holds an incomplete tree.
    words[at] = offset | (outFalse << 22) | (outTrue << 27);
    return why;
}

}  // namespace

std::string encodeTree(const Tree &tree, ProgramArea &programs, bool checkPrograms,
                       std::vector<uint32_t> &words) {
    // A lone leaf has no node to encode, so it is wrapped in one whose two branches are that leaf;
    // whatever the test yields, the answer is the same.
    if (tree.isLeaf()) {
        TreeNode lone{Program{kWtm}, tree, tree, false};
        return encodeNode(lone, programs, checkPrograms, words, 0);
    }
    return encodeNode(*tree.node, programs, checkPrograms, words, 0);
}

}  // namespace morvexil::writer

// Rule-model trees as node words, and their test programs.
#include "writer/file_parts.h"

#include "rules/operators.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace morvexil::writer {

namespace {

constexpr int kReaderStackCells = 40;
constexpr uint32_t kLargestProgramOffset = (1u << 22) - 1;

}  // namespace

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
        if (op >= kOperatorCount)
            return where + " is not an operator";
        const Operator &o = operatorTable[size_t(op)];
        if (int(types.size()) < o.argumentCount)
            return where + " pops more values than the program pushed";
        for (int a = 0; a < o.argumentCount; ++a) {
            int32_t given = types[types.size() - size_t(o.argumentCount) + size_t(a)];
            if (isSet(given) != isSet(o.argumentTypes[a]))
                return where + " (" + o.name + ") gets " +
                       (isSet(given) ? "a square set" : "a single value") + " as argument " +
                       std::to_string(a + 1);
        }
        types.resize(types.size() - size_t(o.argumentCount));
        types.push_back(o.resultType);
        if (types.size() > size_t(kReaderStackCells))
            return "test program needs more than 40 stack cells";
    }
    if (types.size() != 1)
        return "test program leaves " + std::to_string(types.size()) + " values instead of one";
    return {};
}

namespace {

constexpr uint8_t kWtm = 12;  // any program with one value serves a lone leaf or a jump
constexpr int kDeepestTree = 10000;

// Which nodes begin chunks, in the order the chunks are laid out.
struct ChunkPlan {
    std::map<const TreeNode *, size_t> chunkOf;
    std::vector<const TreeNode *> order;  // null for a lone-leaf root
    std::vector<int> leafOf;              // the leaf of such a root
};

class TreeEncoder {
public:
    TreeEncoder(const ChunkPlan &plan, bool checkPrograms, EncodedTrees &out)
        : plan_(plan), checkPrograms_(checkPrograms), out_(out) {}

    std::string encodeChunk(size_t chunk) {
        chunk_ = chunk;
        const TreeNode *root = plan_.order[chunk];
        if (!root) {
            TreeNode lone{Program{kWtm}, leaf(plan_.leafOf[chunk]), leaf(plan_.leafOf[chunk]),
                          false};
            return encodeNode(lone, 0);
        }
        return encodeNode(*root, 0);
    }

private:
    std::vector<uint32_t> &words() { return out_.chunks[chunk_]; }

    // A node below the chunk's root that has a chunk of its own.
    bool elsewhere(const Tree &t) const {
        return !t.isLeaf() && plan_.chunkOf.count(t.node.get()) != 0;
    }

    // A skip word that jumps to t's chunk.
    void jumpTo(const Tree &t) {
        out_.jumps.push_back({chunk_, words().size(), plan_.chunkOf.at(t.node.get())});
        words().push_back(0);
    }

    std::string encodeNode(const TreeNode &node, int depth) {
        if (depth > kDeepestTree)
            return "tree deeper than 10000 nodes";
        if (checkPrograms_) {
            std::string why = checkProgram(node.test);
            if (!why.empty())
                return why;
        }
        for (const Tree *branch : {&node.ifFalse, &node.ifTrue})
            if (branch->isLeaf() && (branch->leaf < 0 || branch->leaf > kMaxLeafValue))
                return "leaf value " + std::to_string(branch->leaf) + " outside 0..23";
        const uint32_t offset = out_.programs.offsetOf(node.test);
        if (offset > kLargestProgramOffset)
            return "bytecode area larger than 4 MiB";

        const size_t at = words().size();
        words().push_back(0);
        uint32_t outFalse, outTrue;
        const Tree &f = node.ifFalse, &t = node.ifTrue;
        std::string why;
        if (f.isLeaf() && t.isLeaf()) {
            outFalse = uint32_t(f.leaf);
            outTrue = uint32_t(t.leaf);
        } else if (f.isLeaf() || t.isLeaf()) {
            // One subtree: it follows the node directly, or a skip word
            // jumps to it.
            const Tree &sub = f.isLeaf() ? t : f;
            const uint32_t reach = elsewhere(sub) ? kSkipTo : kNextWord;
            outFalse = f.isLeaf() ? uint32_t(f.leaf) : reach;
            outTrue = t.isLeaf() ? uint32_t(t.leaf) : reach;
            if (reach == kSkipTo)
                jumpTo(sub);
            else
                why = encodeNode(*sub.node, depth + 1);
        } else {
            // Two subtrees: a skip word, the first subtree, then the second
            // one at node + 1 + skip. A subtree with its own chunk goes
            // second, so the skip word can jump to it.
            bool trueFirst = node.trueSubtreeFirst;
            if (elsewhere(trueFirst ? t : f) && !elsewhere(trueFirst ? f : t))
                trueFirst = !trueFirst;
            const Tree &first = trueFirst ? t : f;
            const Tree &second = trueFirst ? f : t;
            outFalse = trueFirst ? kSkipTo : kAfterSkip;
            outTrue = trueFirst ? kAfterSkip : kSkipTo;
            const size_t skip = words().size();
            words().push_back(0);
            if (elsewhere(first)) {
                // Both shared: the first place holds a node that always jumps.
                words().push_back(out_.programs.offsetOf(Program{kWtm}) | (kSkipTo << 22) |
                                  (kSkipTo << 27));
                jumpTo(first);
            } else {
                why = encodeNode(*first.node, depth + 1);
            }
            if (!why.empty())
                return why;
            if (elsewhere(second)) {
                out_.jumps.push_back({chunk_, skip, plan_.chunkOf.at(second.node.get())});
            } else {
                words()[skip] = uint32_t(words().size() - skip);  // first subtree's length + 1
                why = encodeNode(*second.node, depth + 1);
            }
        }
        words()[at] = offset | (outFalse << 22) | (outTrue << 27);
        return why;
    }

    const ChunkPlan &plan_;
    bool checkPrograms_;
    EncodedTrees &out_;
    size_t chunk_ = 0;
};

}  // namespace
std::string encodeTrees(const std::vector<Tree> &roots, bool checkPrograms, EncodedTrees &out) {
    // How often each node is reached: from a root or from a parent.
    std::map<const TreeNode *, int> uses;
    std::vector<const TreeNode *> stack;
    for (const Tree &root : roots)
        if (!root.isLeaf() && uses[root.node.get()]++ == 0)
            stack.push_back(root.node.get());
    while (!stack.empty()) {
        const TreeNode *n = stack.back();
        stack.pop_back();
        for (const Tree *child : {&n->ifFalse, &n->ifTrue})
            if (!child->isLeaf() && uses[child->node.get()]++ == 0)
                stack.push_back(child->node.get());
    }
    std::set<const TreeNode *> starts;
    for (const Tree &root : roots)
        if (!root.isLeaf())
            starts.insert(root.node.get());
    for (const auto &[n, count] : uses)
        if (count > 1)
            starts.insert(n);

    // Chunks in reverse post-order: a chunk comes before every chunk below
    // it. Roots are visited last to first so that trees sharing nothing
    // keep the order of their roots.
    ChunkPlan plan;
    std::set<const TreeNode *> visited;
    auto visit = [&](auto &&self, const TreeNode *n) -> void {
        if (!visited.insert(n).second)
            return;
        for (const Tree *child : {&n->ifTrue, &n->ifFalse})
            if (!child->isLeaf())
                self(self, child->node.get());
        if (starts.count(n)) {
            plan.order.push_back(n);
            plan.leafOf.push_back(0);
        }
    };
    std::vector<int> leafRootChunk(roots.size(), -1);
    for (size_t r = roots.size(); r-- > 0;) {
        if (roots[r].isLeaf()) {
            leafRootChunk[r] = int(plan.order.size());
            plan.order.push_back(nullptr);
            plan.leafOf.push_back(roots[r].leaf);
        } else {
            visit(visit, roots[r].node.get());
        }
    }
    const size_t chunks = plan.order.size();
    std::reverse(plan.order.begin(), plan.order.end());
    std::reverse(plan.leafOf.begin(), plan.leafOf.end());
    for (size_t c = 0; c < chunks; ++c)
        if (plan.order[c])
            plan.chunkOf[plan.order[c]] = c;
    out.rootChunk.assign(roots.size(), 0);
    for (size_t r = 0; r < roots.size(); ++r)
        out.rootChunk[r] = roots[r].isLeaf() ? chunks - 1 - size_t(leafRootChunk[r])
                                             : plan.chunkOf.at(roots[r].node.get());

    out.chunks.assign(chunks, {});
    TreeEncoder encoder(plan, checkPrograms, out);
    for (size_t c = 0; c < chunks; ++c) {
        std::string why = encoder.encodeChunk(c);
        if (!why.empty())
            return why;
    }
    return {};
}

uint32_t jumpSkip(const EncodedTrees::Jump &jump, const std::vector<uint32_t> &chunkWord) {
    // The node before the skip word continues at node + 1 + skip.
    const uint32_t node = chunkWord[jump.chunk] + uint32_t(jump.word) - 1;
    return chunkWord[jump.target] - node - 1;
}

}  // namespace morvexil::writer

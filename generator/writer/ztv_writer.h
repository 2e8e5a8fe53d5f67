// Writer of ZTV endgame files.
//
// A file holds one or more tables. Each table is described by its material
// (endgame id), the size of its index space, a rule model (decision trees
// whose nodes test postfix programs over board features), the block layout
// of its exception data and the exception list itself: the positions where
// the answer of the whole probe procedure differs from the truth, each with
// its class (the exception map turns model value + class into the true
// value). Deciding which positions are exceptions is the caller's job; the
// writer encodes everything the reader needs: table records, tree node
// words with skip counts, test bytecode, the canonical Huffman code and its
// code-length description, block offset tables, sub-block directories and
// the run-length lists.
//
// Nothing here throws: every entry point reports a clear message through
// WriteStatus and leaves no half-written file behind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/ztv_format.h"

namespace morvexil::writer {

// ---------------------------------------------------------------------------
// Constants shared with the reader.

// The record and header layouts, the magic and the special block shifts
// (kUnverifiedModel, kCorrectModel) come from the reader's ztv_format.h.
constexpr int kRootCount = kTreeRoots;
constexpr int kStageBases[5] = {0, 14, 28, 42, 56};
constexpr int kOperatorCount = 131;  // opcodes 0..130; 131 and above end a program
constexpr uint8_t kProgramEnd = 0xFF;
constexpr int kMaxLeafValue = 23;
constexpr int kSymbolCount = 76;       // 38 run codes x 2 classes
constexpr int kLongestCode = 15;       // longest code the decode table resolves
constexpr int kMaxSubBlockShift = 18;  // longest run a symbol can express is 2^18
constexpr int kMaxBlockShift = 31;

// Tree outcomes besides the leaf values 0..23.
constexpr uint32_t kNextWord = 25;   // subtree starts in the next word
constexpr uint32_t kAfterSkip = 26;  // first subtree starts after the skip word
constexpr uint32_t kSkipTo = 27;     // second subtree at node + 1 + skip

// Root slots inside one stage (stage base + offset).
constexpr int kPositionTree = 0;      // used while the best result is not a draw
constexpr int kPositionTreeDraw = 1;  // used while the best result is a draw
// Move trees: `which` 0 scores moves that may win, 1 moves that may hold a
// draw; pieceType 0 king, 1 pawn .. 5 queen.
constexpr int moveTreeSlot(int pieceType, int which) { return 2 + 2 * pieceType + which; }

// Block shift asking the writer to choose block and sub-block shift: the
// pair that gives the smallest file (the exact model when nothing is
// listed).
constexpr uint8_t kAutoBlockShift = 0xFF;

// Exception map: the true value of an exception is
// (map >> (2 * (modelValue + 4 * class))) & 3. The standard map sends
// class 0 to the next value and class 1 to the one after it (mod 3), so any
// wrong prediction is expressible and the map never holds the value 3.
constexpr uint16_t makeExceptionMap(const int (&trueValue)[2][3]) {
    uint16_t map = 0;
    for (int cls = 0; cls < 2; ++cls)
        for (int v = 0; v < 3; ++v)
            map |= uint16_t((trueValue[cls][v] & 3) << (2 * (v + 4 * cls)));
    return map;
}
constexpr int kStandardMapValues[2][3] = {{1, 2, 0}, {2, 0, 1}};
constexpr uint16_t kStandardExceptionMap = makeExceptionMap(kStandardMapValues);

// The class under the given map that turns modelValue into trueValue, or -1
// when the map cannot express it (including trueValue == modelValue).
int exceptionClass(uint16_t map, int modelValue, int trueValue);

// ---------------------------------------------------------------------------
// Material and endgame ids.

// Endgame id of a material written like "KRKP", "KQKR", "KBNK" (white men
// first, then black, each side starting with its king). The material is
// put into canonical form first (the stronger side becomes White), so
// "KPKR" gives the id of KRKP. Returns -1 for text that names no legal
// material of 3 to 6 men.
int64_t endgameIdForMaterial(std::string_view material);

// Number of position indices the library's canonical index gives the
// material of an id (both sides to move, en-passant ranges included); 0
// for an id of no material.
uint64_t indexCountForEndgameId(uint32_t id);

// Canonical material text of an id ("KRKP" for 65), empty when the id is
// not one a canonical material can have.
std::string materialForEndgameId(uint32_t id);

// ---------------------------------------------------------------------------
// Rule models.

using Program = std::vector<uint8_t>;  // opcodes, without the end byte

struct TreeNode;

// A tree is either a leaf value (0..23) or a node.
struct Tree {
    int leaf = 0;
    std::shared_ptr<const TreeNode> node;  // null for a leaf
    bool isLeaf() const { return !node; }
};

struct TreeNode {
    Program test;
    Tree ifFalse;
    Tree ifTrue;
    // With two subtrees: write the true subtree first (reached through the
    // skip word's "after skip" form) instead of the false one.
    bool trueSubtreeFirst = false;
};

inline Tree leaf(int value) { return Tree{value, nullptr}; }
inline Tree node(Program test, Tree ifFalse, Tree ifTrue, bool trueSubtreeFirst = false) {
    return Tree{0, std::make_shared<const TreeNode>(TreeNode{std::move(test), std::move(ifFalse),
                                                             std::move(ifTrue), trueSubtreeFirst})};
}

// Position-tree leaf: predicted value (0 Black wins, 1 White wins, 2 draw)
// with the three hint bits.
constexpr int positionLeaf(int value, int hints = 0) { return value * 8 + hints; }

// The 70 trees of a table. A root that is not set is written as follows:
// position trees (stage base + 0 or + 1) repeat root 0, move trees are the
// constant leaf 0 (no move is ever selected). Root 0 must be set. The same
// Tree object given to several roots (or tables) is written once.
struct RuleModel {
    std::array<Tree, kRootCount> roots{};
    std::array<bool, kRootCount> given{};

    void set(int root, Tree tree) {
        roots[size_t(root)] = std::move(tree);
        given[size_t(root)] = true;
    }
    // Sets the position trees of every stage (both forms) to one tree.
    void setAllPositionTrees(const Tree &tree) {
        for (int s : kStageBases) {
            set(s + kPositionTree, tree);
            set(s + kPositionTreeDraw, tree);
        }
    }
    static RuleModel constant(int positionLeafValue) {
        RuleModel m;
        m.setAllPositionTrees(leaf(positionLeafValue));
        return m;
    }
};

// ---------------------------------------------------------------------------
// Exception lists.

// Sorted (index, class) pairs, 8 bytes per entry. Entries may be added in any
// order; the writer sorts them once. Two entries for one index are an error.
class ExceptionList {
public:
    void reserve(size_t n) { packed_.reserve(n); }
    void add(uint64_t index, int cls) {
        uint64_t entry = (index << 1) | uint64_t(cls & 1);
        if (!packed_.empty() && entry < packed_.back())
            sorted_ = false;
        packed_.push_back(entry);
    }
    size_t size() const { return packed_.size(); }
    bool empty() const { return packed_.empty(); }
    uint64_t index(size_t i) const { return packed_[i] >> 1; }
    int cls(size_t i) const { return int(packed_[i] & 1); }
    void clear() {
        packed_.clear();
        sorted_ = true;
    }
    // Sorts by index; returns false (and the first duplicated index) when
    // one index appears twice.
    bool normalise(uint64_t *duplicate = nullptr);

private:
    std::vector<uint64_t> packed_;
    bool sorted_ = true;
};

// ---------------------------------------------------------------------------
// Tables and files.

struct TableSpec {
    uint32_t endgameId = 0;
    uint64_t indexCount = 0;  // size of the index space; 0: the library's size for the material
    RuleModel model;
    uint8_t blockShift = kCorrectModel;  // 0, 1, 2..31 or kAutoBlockShift
    uint8_t subBlockShift = 0;           // ignored with kAutoBlockShift
    uint16_t exceptionMap = kStandardExceptionMap;
    ExceptionList exceptions;  // must be empty for block shift 0 and 1
};

struct WriteOptions {
    // Refuse test programs that underflow the value stack, leave more or
    // less than one value, or use an opcode of 131 or more. Damaged-file
    // fixtures turn this off.
    bool checkPrograms = true;
    // Stored in the two header words the reader ignores.
    uint32_t headerWord0 = 0x5754565Au;  // "ZVTW": written by this writer
    uint32_t headerWord1 = 1;            // writer format revision
};

struct WriteStatus {
    bool ok = true;
    std::string message;  // why writing failed
    explicit operator bool() const { return ok; }
};

// Where the writer put each structure, for tests and damaged-file fixtures.
// Byte offsets count from the start of the image (file offset 20) unless
// named "file".
struct RecordLayout {
    uint32_t endgameId = 0;
    size_t recordByte = 0;  // the 304-byte record
    std::array<uint32_t, kRootCount> rootWord{};
    size_t bytecodeByte = 0;         // the shared bytecode area
    size_t codeDescriptionByte = 0;  // 0 without exception data
    size_t blockTableWord = 0;       // 0 without exception data
    uint8_t blockShift = 0;
    uint8_t subBlockShift = 0;
    uint64_t blockCount = 0;
    uint64_t firstBlockFileByte = 0;  // file offset of block 0
    uint64_t exceptionCount = 0;
    std::array<uint8_t, kSymbolCount> codeLengths{};
};

struct FileLayout {
    uint32_t imageWords = 0;
    std::vector<RecordLayout> records;
    size_t treeWordsBegin = 0, treeWordsEnd = 0;  // word range of all tree nodes
    size_t bytecodeBegin = 0, bytecodeEnd = 0;    // byte range of the bytecode area
    uint64_t fileBytes = 0;
};

// Builds the whole file in memory (fixtures, tests). The tables' exception
// lists are sorted in place.
WriteStatus buildZtvFile(std::vector<TableSpec> &tables, std::vector<uint8_t> &file,
                         FileLayout *layout = nullptr, const WriteOptions &options = {});

// Writes the file to path: first to path + ".tmp", then renamed, so a failed
// write never leaves a damaged file under the final name.
WriteStatus writeZtvFile(const std::string &path, std::vector<TableSpec> &tables,
                         FileLayout *layout = nullptr, const WriteOptions &options = {});

// Number of exception blocks of a table with the given shift.
constexpr uint64_t blockCountFor(uint64_t indexCount, int blockShift) {
    return indexCount == 0 ? 0 : ((indexCount - 1) >> blockShift) + 1;
}

}  // namespace morvexil::writer

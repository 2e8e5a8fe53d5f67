// Learning the stored side's position tree. A probe with White to move
// first searches captures and promotions; the tree only has to name the
// value where that search leaves it open. So each position allows every
// value up to its true one when the search already reaches the truth, and
// only the true value otherwise.
//
// The tree is grown on an even sample of the positions it decides, over
// test programs on the men's squares and their pawns' promotion squares
// (never the two move features, which a successor inherits from its
// parent): each split is the one that leaves its two halves purest. The
// grown tree is then routed over every position of the table and cut back
// from the leaves wherever a subtree costs more bytes than the exceptions
// it saves.
#pragma once

#include <cstdint>
#include <vector>

#include "builder/table_build.h"
#include "writer/ztv_writer.h"

namespace morvexil::builder {

struct TreeLearning {
    // Sampled positions to grow the tree on (positions the search already
    // decides teach it nothing and are not sampled).
    uint64_t sampleSize = 600000;
    // What one exception costs in the file; what a node costs (its word),
    // and the skip word of a node with two subtrees.
    double bytesPerException = 0.35;
    double bytesPerNode = 4.0;
    double bytesPerSkip = 4.0;
    // Growth stops at this many nodes, or when no leaf of at least this
    // many samples has a split that makes it purer.
    int mostNodes = 40000;
    uint32_t fewestToSplit = 6;
};

// The limits for a table: the four-man tables' own, and for larger tables
// samples and nodes in proportion to the positions (a five-man table's
// values take a far larger tree), as many samples as fit in a fixed
// budget of memory for their features.
TreeLearning learningFor(const TableTruth &truth);

// The White-to-move tree (value leaves, no hint bits) for the positions
// [0, half) of `truth`, given what the capture search alone answers there.
// Memory stays bounded at any table size: the samples are the only
// positions held with their features; the pass that prunes streams over
// the table on its threads.
writer::Tree learnWhiteTree(const TableTruth &truth, const TwoBitValues &searched,
                            const TreeLearning &settings = {});

// The candidate test programs for a material (for tests and reports).
std::vector<writer::Program> candidatePrograms(const Material &material);

}  // namespace morvexil::builder

// Learning the stored side's position tree. A probe with White to move
// first searches captures and promotions; the tree only has to name the
// value where that search leaves it open. So each position allows every
// value up to its true one when the search already reaches the truth, and
// only the true value otherwise. The tree is grown best first over test
// programs on the men's squares and their pawns' promotion squares (never
// the two move features, which a successor inherits from its parent), from
// a sample of the positions, splitting while a split saves more exception
// bytes than its node costs.
#pragma once

#include <cstdint>
#include <vector>

#include "builder/table_build.h"
#include "writer/ztv_writer.h"

namespace morvexil::builder {

struct TreeLearning {
    // Sampled positions at most; the tree is judged by the library later.
    uint64_t sampleSize = 200000;
    // What one exception costs in the file, and what one tree node costs.
    double bytesPerException = 0.35;
    double bytesPerNode = 3.0;
    int mostNodes = 1500;
};

// The White-to-move tree (value leaves, no hint bits) for the positions
// [0, half) of `truth`, given what the capture search alone answers there.
writer::Tree learnWhiteTree(const TableTruth &truth, const std::vector<uint8_t> &searched,
                            const TreeLearning &settings = {});

// The candidate test programs for a material (for tests and reports).
std::vector<writer::Program> candidatePrograms(const Material &material);

}  // namespace morvexil::builder

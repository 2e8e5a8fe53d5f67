#pragma once
// The depth step's pair-weight tables beside the two that depth_step.cpp
// sets: all zero. tools/fit-depth-step can fit them to sampled search nodes
// and write this file; no fit has been kept, so the pairs add nothing to
// the model's output. Tables in the order (F1,F2), (F1,F3), ..., (F12,F13);
// rows by the first feature's value, columns by the second's.
#include <array>
#include <cstdint>

inline constexpr std::array<std::array<std::array<std::int8_t, 8>, 8>, 78> kFittedPairWeights = {};

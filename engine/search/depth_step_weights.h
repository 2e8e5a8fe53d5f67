#pragma once
// The depth step's pair-weight tables, to be fitted by tools/fit-depth-step to
// sampled search nodes; all zero until then (the two tables the design gives
// are set in depth_step.cpp). Tables in the order (F1,F2), (F1,F3), ...,
// (F12,F13); rows by the first feature's value, columns by the second's.
#include <array>
#include <cstdint>

inline constexpr std::array<std::array<std::array<std::int8_t, 8>, 8>, 78> kFittedPairWeights = {};

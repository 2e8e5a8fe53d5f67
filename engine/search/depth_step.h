#pragma once

#include <array>
#include <cstdint>

// The depth step of a full-width node: turns the remaining depth received
// from the parent (sixteenths of a ply) into the node's own new depth.
// Checks, evasions and forcing moves are extended, unpromising quiet moves
// reduced, and a null move reduced by a fixed amount. In check it leaves the
// evasions in the node's move list. At depth 24 or more it claims the
// node's transposition slot and records the hanging- and passed-piece sets.
int next_depth(int depth, int rootBestScore);

// The rules behind it, exposed for tests.
int shallow_step(int depth);
int extension_model(int depth, int rootBestScore);

// The thirteen categorical features of the extension model, as computed for
// the current record by the last extension_model call.
inline constexpr int kFeatureCount = 13;
inline constexpr std::array<int, kFeatureCount> kFeatureSizes = {4, 5, 7, 4, 4, 8, 5,
                                                                 4, 4, 5, 5, 4, 3};
extern std::array<int, kFeatureCount> lastFeatures;

// Model output from the feature values: floor((weights + 50) / 16).
int model_output(const std::array<int, kFeatureCount> &features);

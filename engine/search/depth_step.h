#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The depth step of a full-width node: turns the remaining depth received
// from the parent (sixteenths of a ply) into the node's own new depth.
// Checks, evasions and forcing moves are extended, unpromising quiet moves
// reduced, and a null move reduced by a fixed amount. In check it leaves the
// evasions in the node's move list. At depth 24 or more it claims the
// node's transposition slot and records the hanging- and passed-piece sets.
struct Position;
struct SearchThread;
int next_depth(SearchThread &t, int depth, int rootBestScore);

// The rules behind it, exposed for tests.
int shallow_step(Position &pos, int depth);
int extension_model(SearchThread &t, int depth, int rootBestScore);

// The thirteen categorical features of the extension model.
inline constexpr int kFeatureCount = 13;
inline constexpr std::array<int, kFeatureCount> kFeatureSizes = {4, 5, 7, 4, 4, 8, 5,
                                                                 4, 4, 5, 5, 4, 3};

// What the model saw, kept by each search thread (search_thread.h): the
// features of the last extension_model call, and per search ply those of
// the node's depth step, for the fitting tools: when a sampler is
// installed, alpha-beta hands it the features of every child whose depth
// step ran the model, with whether the move then raised the parent's alpha.
inline constexpr int kTracePlies = 128;
struct DepthStepTrace {
    std::array<int, kFeatureCount> lastFeatures;
    std::array<std::array<std::int8_t, kFeatureCount>, kTracePlies> features;
    std::array<bool, kTracePlies> modelRan;
};
// The trace slot of a search ply.
constexpr std::size_t depth_step_trace_slot(int ply) {
    return static_cast<std::size_t>(ply) & (kTracePlies - 1);
}
// The sampler the fitting tools install (searchHooks.depthStepSampler).
using DepthStepSampler = void (*)(const std::array<std::int8_t, kFeatureCount> &features, int depth,
                                  bool raisedAlpha, bool nullWindow);

// The model's weights: single ones by feature and value, pair ones by two
// features (first < second) and their values.
int single_weight(int feature, int value);
int pair_weight(int first, int second, int firstValue, int secondValue);

// Model output from the feature values: floor((weights + 50) / 16).
int model_output(const std::array<int, kFeatureCount> &features);

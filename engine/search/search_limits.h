#pragma once

#include <cstdint>

// The limits every search runs under; 0 means no limit of that kind.
struct SearchLimits {
    std::int32_t maxNodes;      // stop when the node count exceeds it
    double softTime;            // seconds; not while the first root move fails low
    double hardTime;            // seconds
    std::int32_t maxIteration;  // stop when the iteration number exceeds it
};

// Start-up puts a node limit in force so that a batch run without an
// explicit limit still ends each search.
inline constexpr std::int32_t kStartupNodeLimit = 10'000'000;

extern SearchLimits searchLimits;

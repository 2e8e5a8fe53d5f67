#pragma once
// The deterministic generator of the tests' and benchmarks' random
// positions and programs: a seed gives the same sequence on every system,
// so a failing case can be run again by its seed.
#include <cstdint>

struct Rng {
    uint64_t state;
    // A 64-bit linear congruential step; the high bits are the best ones.
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    uint64_t next64() {
        const uint64_t high = next();
        return (high << 32) | next();
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
};

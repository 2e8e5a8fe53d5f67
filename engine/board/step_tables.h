/*
 * Works out at compile time where a knight or king can step from each of the 64 squares of an
 * empty board. build_steps tries a piece's eight offsets in the order given and packs those that
 * stay on the board into a StepList, so a reader needs no edge test.
 */
#pragma once
// Knight jumps and king steps per square, in the order the quiet generator
// emits them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

struct StepList {
    using Targets = std::array<int8_t, 8>;
    std::array<Targets, 64> targets;
    // Slots of targets[sq] from count[sq] on stay 0, which is also a1, so the count has to bound
    // the loop. A knight on a1 has count 2, with targets 10 and 17.
    std::array<uint8_t, 64> count;
};

namespace step_detail {

// delta has to equal df + 8 * dr; nothing checks it.
struct Step {
    int delta, df, dr;
};

template <std::size_t N>
constexpr StepList build_steps(const std::array<Step, N> &steps) {
    StepList list{};
    for (Square sq = 0; sq < 64; ++sq) {
        int n = 0;
        for (const Step &s : steps) {
            int f = file_of(sq) + s.df, r = rank_of(sq) + s.dr;
            // Testing the square number alone would let steps wrap: from h1, 7 + 10 = 17 is b3.
            if (f < 0 || f > 7 || r < 0 || r > 7)
                continue;
            list.targets[sq][n++] = int8_t(sq + s.delta);
        }
        list.count[sq] = uint8_t(n);
    }
    return list;
}

// +10, +17, +15, +6, -10, -17, -15, -6
inline constexpr std::array<Step, 8> KNIGHT = {{{10, 2, 1},
                                                {17, 1, 2},
                                                {15, -1, 2},
                                                {6, -2, 1},
                                                {-10, -2, -1},
                                                {-17, -1, -2},
                                                {-15, 1, -2},
                                                {-6, 2, -1}}};
// -7, +1, +9 (towards h), -9, -1, +7 (towards a), -8, +8
inline constexpr std::array<Step, 8> KING = {{{-7, 1, -1},
                                              {1, 1, 0},
                                              {9, 1, 1},
                                              {-9, -1, -1},
                                              {-1, -1, 0},
                                              {7, -1, 1},
                                              {-8, 0, -1},
                                              {8, 0, 1}}};

}  // namespace step_detail

inline constexpr StepList knightSteps = step_detail::build_steps(step_detail::KNIGHT);
inline constexpr StepList kingSteps = step_detail::build_steps(step_detail::KING);

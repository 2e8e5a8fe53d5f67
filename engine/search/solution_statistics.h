#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

// Solution statistics of the EPD test suite. Every thinking line of a
// search reports its best move here; the suite prints how soon (by depth,
// time and nodes) the expected solutions were found.

struct StatisticsRow {
    std::int64_t positions;      // positions credited at this bucket
    std::int64_t solved;         // of these, positions whose move solved them
    std::int64_t reachedOrDone;  // credited here or finished before this bucket
    std::int64_t reachedSolved;  // of these, solved ones
    std::int64_t matesBefore;    // finished before this bucket with a mate score
    double nodes;                // sums over the credited positions
    double seconds;
    double depth;
    double score;
};

inline constexpr int kDepthRows = 100;
inline constexpr int kTimeRows = 22;
inline constexpr int kNodeRows = 22;

struct SolutionStatistics {
    std::array<StatisticsRow, kDepthRows> byDepth;
    std::array<StatisticsRow, kTimeRows> byTime;
    std::array<StatisticsRow, kNodeRows> byNodes;
    StatisticsRow totals;
    StatisticsRow current;  // the position under search: its last report
    int depthBucket, timeBucket, nodeBucket;
    std::uint64_t firstSolvedNodes;  // start of the current run of solved reports, 0 = unsolved
    double logNodeSum;               // sum of ln(nodes to solution) over finished positions
    // The expected solutions of the current position: the "bm" and "am"
    // lists setup read from its EPD line (0-terminated, compared on the
    // move's identity bits), or null while no position is scored.
    const Move *bestMoves;
    const Move *avoidMoves;
};

extern SolutionStatistics solutionStats;

extern const std::array<double, kTimeRows> kTimeThresholds;
extern const std::array<double, kNodeRows> kNodeThresholds;

// Zeroes every table, the totals and the current position's state.
void clear_solution_statistics();

// Starts a new position: resets its current row and bucket indexes and
// refers to its solution lists (each 0-terminated, may be null), which must
// stay unchanged while the position is searched.
void begin_position_statistics(const Move *bestMoves, const Move *avoidMoves);

bool is_solution(Move move);

// One progress report of the running search.
void record_solution_progress(std::uint64_t nodes, int depth, double seconds, int score,
                              std::uint32_t move);

// Closes the current position. nodeLimit is the search's node limit (0 = none).
void finish_position_statistics(std::uint64_t nodes, double seconds, std::uint64_t nodeLimit);

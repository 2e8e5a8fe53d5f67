#include "search/solution_statistics.h"

#include <algorithm>
#include <cmath>

SolutionStatistics solutionStats;

const std::array<double, kTimeRows> kTimeThresholds = {
    0.1, 0.2, 0.5,  1,    2,    5,     10,    20,    30,    60,     120,
    300, 600, 1800, 3600, 7200, 14400, 28800, 57600, 86400, 172800, 1e30};

const std::array<double, kNodeRows> kNodeThresholds = {
    100,    316, 1000,   3160, 1e4,    31600, 1e5,     316000, 1e6,     3.16e6, 1e7,
    3.16e7, 1e8, 3.16e8, 1e9,  3.16e9, 1e10,  3.16e10, 1e11,   3.16e11, 1e12,   1e30};

namespace {

constexpr std::uint32_t kMoveIdentity = 0x7FFFF;

void credit(StatisticsRow &row, const StatisticsRow &cur) {
    row.positions += cur.positions;
    row.reachedOrDone += cur.positions;
    row.solved += cur.solved;
    row.reachedSolved += cur.solved;
    row.nodes += cur.nodes;
    row.seconds += cur.seconds;
    row.depth += cur.depth;
    row.score += cur.score;
}

void copy_solutions(std::array<std::uint32_t, kMaxSolutionMoves> &target,
                    const std::uint32_t *source) {
    target.fill(0);
    if (!source)
        return;
    for (int i = 0; i < kMaxSolutionMoves - 1 && source[i] != 0; ++i)
        target[i] = source[i];
}

bool in_list(const std::array<std::uint32_t, kMaxSolutionMoves> &list, std::uint32_t move) {
    for (std::uint32_t entry : list) {
        if (entry == 0)
            return false;
        if ((entry & kMoveIdentity) == (move & kMoveIdentity))
            return true;
    }
    return false;
}

}  // namespace

void clear_solution_statistics() { solutionStats = SolutionStatistics{}; }

void begin_position_statistics(const std::uint32_t *bestMoves, const std::uint32_t *avoidMoves) {
    SolutionStatistics &s = solutionStats;
    s.current = StatisticsRow{};
    s.depthBucket = s.timeBucket = s.nodeBucket = 0;
    s.firstSolvedNodes = 0;
    copy_solutions(s.bestMoves, bestMoves);
    copy_solutions(s.avoidMoves, avoidMoves);
}

bool is_solution(std::uint32_t move) {
    const SolutionStatistics &s = solutionStats;
    if (s.bestMoves[0] != 0)
        return in_list(s.bestMoves, move);
    if (s.avoidMoves[0] != 0)
        return !in_list(s.avoidMoves, move);
    return false;
}

void record_solution_progress(std::uint64_t nodes, int depth, double seconds, int score,
                              std::uint32_t move) {
    SolutionStatistics &s = solutionStats;
    bool solved = is_solution(move);

    // The previous report holds until this one: credit it to every bucket
    // that was passed since.
    int depthEnd = std::clamp(depth, 0, kDepthRows);
    for (; s.depthBucket < depthEnd; ++s.depthBucket)
        credit(s.byDepth[s.depthBucket], s.current);
    for (; s.timeBucket < kTimeRows && kTimeThresholds[s.timeBucket] < seconds; ++s.timeBucket)
        credit(s.byTime[s.timeBucket], s.current);
    for (; s.nodeBucket < kNodeRows && kNodeThresholds[s.nodeBucket] < static_cast<double>(nodes);
         ++s.nodeBucket)
        credit(s.byNodes[s.nodeBucket], s.current);

    s.current.positions = 1;
    s.current.solved = solved ? 1 : 0;
    s.current.nodes = static_cast<double>(nodes);
    s.current.seconds = seconds;
    s.current.depth = depth;
    s.current.score = score;

    if (solved) {
        if (s.firstSolvedNodes == 0)
            s.firstSolvedNodes = std::max<std::uint64_t>(nodes, 1);
    } else {
        s.firstSolvedNodes = 0;
    }
}

void finish_position_statistics(std::uint64_t nodes, double seconds, std::uint64_t nodeLimit) {
    SolutionStatistics &s = solutionStats;
    StatisticsRow &cur = s.current;
    int depthIndex = std::min(s.depthBucket, kDepthRows - 1);
    int timeIndex = std::min(s.timeBucket, kTimeRows - 1);
    int nodeIndex = std::min(s.nodeBucket, kNodeRows - 1);
    credit(s.byDepth[depthIndex], cur);
    credit(s.byTime[timeIndex], cur);
    credit(s.byNodes[nodeIndex], cur);

    int mate = (cur.score > 32000 || cur.score < -32000) ? 1 : 0;
    auto later = [&](auto &table, int from) {
        for (std::size_t i = static_cast<std::size_t>(from) + 1; i < table.size(); ++i) {
            table[i].reachedOrDone += cur.positions;
            table[i].reachedSolved += cur.solved;
            table[i].matesBefore += mate;
        }
    };
    later(s.byDepth, depthIndex);
    later(s.byTime, timeIndex);
    later(s.byNodes, nodeIndex);

    cur.nodes = static_cast<double>(nodes);
    cur.seconds = seconds;
    credit(s.totals, cur);
    s.totals.matesBefore += mate;

    if (cur.solved) {
        s.logNodeSum +=
            std::log(static_cast<double>(std::max<std::uint64_t>(s.firstSolvedNodes, 1)));
    } else {
        // An unsolved position counts as twice the budget it had. Without
        // a node limit the nodes it actually searched stand in for it, so
        // the mean never takes the logarithm of 0.
        double budget =
            static_cast<double>(nodeLimit != 0 ? nodeLimit : std::max<std::uint64_t>(nodes, 1));
        s.logNodeSum += std::log(2.0 * budget);
    }
}

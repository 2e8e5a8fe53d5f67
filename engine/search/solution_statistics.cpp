/*
 * Gathers, for the positions of a test suite, how early the expected move was found, in tables by
 * depth, time and nodes. The calls run from begin_position_statistics through a series of
 * record_solution_progress reports to finish_position_statistics, all working on the one global
 * solutionStats. A report waits in the current row and reaches a table row only when the next
 * report or the finish shows that it was the last one within that row's limit.
 */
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

// Before the first report cur is all zero, so crediting it to buckets already passed adds nothing.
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

bool has_moves(const Move *list) { return list && list[0] != 0; }

bool in_list(const Move *list, Move move) {
    for (; *list != 0; ++list)
        if ((*list & MOVE_COMPARE) == (move & MOVE_COMPARE))
            return true;
    return false;
}

}  // namespace

void clear_solution_statistics() { solutionStats = SolutionStatistics{}; }

void begin_position_statistics(const Move *bestMoves, const Move *avoidMoves) {
    SolutionStatistics &s = solutionStats;
    s.current = StatisticsRow{};
    s.depthBucket = s.timeBucket = s.nodeBucket = 0;
    s.firstSolvedNodes = 0;
    s.bestMoves = bestMoves;
    s.avoidMoves = avoidMoves;
}

bool is_solution(Move move) {
    const SolutionStatistics &s = solutionStats;
    // Best moves take precedence: the avoid list decides only when no best move is given, and with
    // neither list nothing counts as solved.
    if (has_moves(s.bestMoves))
        return in_list(s.bestMoves, move);
    if (has_moves(s.avoidMoves))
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
    // Reports at 0.15 s and 0.6 s: the second credits the first to the 0.2 and 0.5 rows and leaves
    // the 1 s row open. The comparison is strict, so a report at exactly 0.5 s still counts for
    // the 0.5 row.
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
        // Only the start of an unbroken run of solved reports is kept; losing the move resets it.
        // As 0 means unsolved, a solution at 0 nodes is stored as 1.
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
    // Rows past the final bucket get no report from this position, so it enters only their
    // cumulative counts.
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

    // The bucket rows keep the cost at the last report; the totals take the cost of the whole
    // search.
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
        // A limit of 1000 nodes adds ln 2000, about 7.6.
        s.logNodeSum += std::log(2.0 * budget);
    }
}

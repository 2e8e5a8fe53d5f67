/*
 * Runs a file of test positions as one batch and returns how many were solved. Each line is read,
 * checked and set up, then searched after the tables are cleared, so that one position's search
 * does not help the next. The verdict does not come back from the search directly: report_line and
 * iterative_search record progress while they run, and the loop reads the shared solutionStats
 * afterwards to mark failures and print running totals. The tables by depth, time and nodes are
 * printed from it once the file is finished.
 */
#include "search/epd_suite.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/position.h"
#include "board/setup.h"
#include "core/output.h"
#include "eval/pawn_hash.h"
#include "morvexil.h"
#include "search/move_ordering.h"
#include "search/root_search.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/solution_statistics.h"
#include "search/transposition_table.h"

namespace {

constexpr int kMaxLine = 1023;
constexpr const char *kFailFileName = "VMZ_fail.epd";

// Stays open between runs, so a second suite in the same process adds to the file instead of
// emptying it again.
std::FILE *failFile = nullptr;

// Reads one line of at most kMaxLine characters (line end removed). A longer
// line is consumed to its end and reported through `tooLong`. Returns false
// at the end of the file.
bool read_line(std::FILE *file, char (&line)[kMaxLine + 1], bool &tooLong) {
    int length = 0;
    int c;
    tooLong = false;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (length < kMaxLine)
            line[length++] = static_cast<char>(c);
        else
            tooLong = true;
    }
    line[length] = '\0';
    // The file is opened in binary mode, so a carriage return before the newline arrives here and
    // is stripped.
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = '\0';
    // An empty line still returns true because its newline was read, and so does a last line
    // without a newline.
    return any;
}

double mean_nodes_to_solution() {
    const SolutionStatistics &s = solutionStats;
    if (s.totals.positions == 0)
        return 0.0;
    // With natural logarithms summed, this is a geometric mean: node counts of 100 and 10000 give
    // 1000, where the plain average would be 5050.
    return std::exp(s.logNodeSum / static_cast<double>(s.totals.positions));
}

// The format must take three doubles and then six ints, in the order passed below. Rows without
// positions are skipped, which also keeps the divisions away from zero.
template <std::size_t N>
void print_table(const std::array<StatisticsRow, N> &table, const char *format) {
    for (const StatisticsRow &row : table) {
        if (row.positions == 0)
            continue;
        double count = static_cast<double>(row.positions);
        send_line(format, row.depth / count, row.nodes / count, row.seconds / count,
                  static_cast<int>(row.solved), static_cast<int>(row.positions),
                  static_cast<int>(row.solved + row.matesBefore),
                  static_cast<int>(row.positions + row.matesBefore),
                  static_cast<int>(row.reachedSolved), static_cast<int>(row.reachedOrDone));
    }
}

bool has_solution_list() { return bestMoves[0] != 0 || avoidMoves[0] != 0; }

}  // namespace

int run_epd_suite(const char *fileName) {
    std::FILE *file = std::fopen(fileName, "rb");
    if (!file) {
        tell_user_error("Failed to open epdfile: %s", fileName);
        return 0;
    }
    if (!failFile) {
        failFile = std::fopen(kFailFileName, "w");
        if (!failFile)
            tell_user_error("Failed to open file(for writing): %s", kFailFileName);
    }
    clear_solution_statistics();
    // A batch run: limits apply and the thinking lines are shown.
    searchControl.engineMode = SearchMode::Play;
    searchControl.postThinking = true;

    char line[kMaxLine + 1];
    bool tooLong = false;
    while (read_line(file, line, tooLong)) {
        // The lists are passed as null until the line has passed every check; the second call
        // below supplies the real ones just before the search.
        begin_position_statistics(nullptr, nullptr);
        send_line("EPD: %s", line);
        if (tooLong) {
            tell_user_error("EPD line longer than %d characters skipped", kMaxLine);
            continue;
        }
        if (setup_position(line) != 0)
            continue;
        if (!has_solution_list()) {
            tell_user_error("EPD line without a bm or am operation skipped: %s", line);
            continue;
        }
        clear_transposition_table();
        clear_pawn_hash();
        clear_killers_and_history();
        new_root();
        if (!root_position_searchable()) {
            tell_user_error(
                "EPD position cannot be searched (a king is missing or the side not to move is in "
                "check): %s",
                line);
            continue;
        }
        begin_position_statistics(bestMoves.data(), avoidMoves.data());

        // iterative_search needs room for its line, but the moves are not read here.
        Move result[kMaxLineLength];
        iterative_search(result);

        const SolutionStatistics &s = solutionStats;
        if (s.current.solved == 0) {
            log_line("FAILED");
            if (failFile) {
                std::fprintf(failFile, "%s\n", line);
                std::fflush(failFile);
            }
        } else if (searchLimits.maxNodes != 0 && s.firstSolvedNodes > searchLimits.maxNodes / 10) {
            // Solved, but only after more than a tenth of the node limit: with a limit of 1000000,
            // a first solution at 100001 nodes or later.
            log_line("HARD");
        }
        send_line("Total: %d/%d [%.2f]", static_cast<int>(s.totals.solved),
                  static_cast<int>(s.totals.positions), mean_nodes_to_solution());
        log_text(makeProbeSummary());
    }
    std::fclose(file);
    log_text(makeZtvSummary());

    const SolutionStatistics &s = solutionStats;
    send_line("\nResult by depth:\n");
    print_table(s.byDepth, "[%4.0f]  %9.1f  %6.2f  %d/%d (%d/%d) (%d/%d)");
    send_line("\nResult by time:\n");
    print_table(s.byTime, "%4.1f  %9.1f  [%6.2f]  %d/%d (%d/%d) (%d/%d)");
    send_line("\nResult by nodes:\n");
    print_table(s.byNodes, "%4.1f  [%9.1f]  %6.2f  %d/%d (%d/%d) (%d/%d)");
    send_line("Totals:  ");
    if (s.totals.positions != 0) {
        double count = static_cast<double>(s.totals.positions);
        send_line("%4.2f  %9.1f  %6.2f  %d/%d mates: %d", s.totals.depth / count,
                  s.totals.nodes / count, s.totals.seconds / count,
                  static_cast<int>(s.totals.solved), static_cast<int>(s.totals.positions),
                  static_cast<int>(s.totals.matesBefore));
    }
    return static_cast<int>(s.totals.solved);
}

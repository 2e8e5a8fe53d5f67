#include "search/epd_suite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "core/output.h"
#include "eval/pawn_hash.h"
#include "morvexil.h"
#include "search/move_ordering.h"
#include "search/root_search.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_threads.h"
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

bool has_solution_list() { return epdText.bestMoves[0] != 0 || epdText.avoidMoves[0] != 0; }

// Column names over the rows of the three tables, aligned to their
// columns: average depth, nodes and time, then the solved share of the
// positions searched at that row, the same with the positions that ended
// earlier with a mate counted as solved, and among all positions that got
// that far or ended before.
constexpr const char *kDepthHeader = " depth      nodes    time  solved (with mates) (so far)";
constexpr const char *kTimeHeader = "depth     nodes      time  solved (with mates) (so far)";
constexpr const char *kNodeHeader = "depth       nodes    time  solved (with mates) (so far)";

// A score as a reader wants it: "mate in 3", "mated in 2" or "score 35".
void score_text(char *text, std::size_t size, int score) {
    const int moves = mate_in_moves(score);
    if (!is_mate_score(score))
        std::snprintf(text, size, "score %d", score);
    else if (moves > 0)
        std::snprintf(text, size, "mate in %d", moves);
    else
        std::snprintf(text, size, "mated in %d", -moves);
}

// The text of the line's "id" operation, or an empty string. Operations
// follow the four position fields, each ended by a ';' outside quotes, so
// an "id" inside another operation's string is not taken for one.
std::string epd_id(const char *line) {
    const char *t = line;
    for (int field = 0; field < 4; ++field) {
        t = skip_blanks(t);
        while (*t && !is_blank(*t))
            ++t;
    }
    while (*(t = skip_blanks(t))) {
        const bool isId = t[0] == 'i' && t[1] == 'd' && is_blank(t[2]);
        const char *value = isId ? skip_blanks(t + 2) : nullptr;
        bool quoted = false;
        const char *end = t;
        for (; *end && (quoted || *end != ';'); ++end)
            quoted = quoted != (*end == '"');
        if (isId) {
            std::string_view text(value, std::size_t(end - value));
            text = trim_blanks(text);
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            return std::string(text);
        }
        t = *end ? end + 1 : end;
    }
    return {};
}

struct Unsolved {
    long lineNumber;
    std::string id;
    std::string played;
};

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
    long lineNumber = 0;
    std::vector<Unsolved> unsolved;
    while (read_line(file, line, tooLong)) {
        ++lineNumber;
        begin_position_statistics(nullptr, nullptr);
        send_line("EPD: %s", line);
        if (tooLong) {
            tell_user_error("EPD line longer than %d characters skipped", kMaxLine);
            continue;
        }
        if (setup_position(line) != 0)
            continue;
        // A solution that does not read would score the position against
        // the wrong moves; the line is left out, and said so once.
        if (epdText.unreadableEpdMove[0] != '\0') {
            tell_user_error("EPD line skipped, its %s is not a legal move of the position: %s",
                            epdText.unreadableEpdMove.data(), line);
            continue;
        }
        if (!has_solution_list()) {
            tell_user_error("EPD line without a bm or am operation skipped: %s", line);
            continue;
        }
        clear_transposition_table();
        clear_thread_memories();
        new_root();
        if (!root_position_searchable()) {
            tell_user_error(
                "EPD position cannot be searched (a king is missing or the side not to move is in "
                "check): %s",
                line);
            continue;
        }
        begin_position_statistics(epdText.bestMoves.data(), epdText.avoidMoves.data());

        Move result[kMaxLineLength];
        int score = 0;
        iterative_search(result, &score);

        // The last report's figures, as the tables count them.
        const SolutionStatistics &s = solutionStats;
        char played[MOVE_TEXT_SIZE] = "none", scoreText[32];
        if (result[0] != 0)
            print_san(played, result[0]);
        score_text(scoreText, sizeof scoreText, score);
        send_line("Result: %s, %s %s, depth %.0f, %.0f nodes, %.2f s",
                  s.current.solved ? "solved" : "not solved", played, scoreText, s.current.depth,
                  s.current.nodes, s.current.seconds);
        if (s.current.solved == 0) {
            unsolved.push_back(Unsolved{lineNumber, epd_id(line), played});
            log_line("FAILED");
            if (failFile) {
                std::fprintf(failFile, "%s\n", line);
                std::fflush(failFile);
            }
        } else if (searchLimits.maxNodes != 0 && s.firstSolvedNodes > searchLimits.maxNodes / 10) {
            log_line("HARD");
        }
        send_line("Total: %d/%d [%.2f]", static_cast<int>(s.totals.solved),
                  static_cast<int>(s.totals.positions), mean_nodes_to_solution());
        log_text(makeProbeSummary());
    }
    // A file that stops with a read error (a folder given as the suite, a
    // failing disk) must not pass for a shorter suite.
    if (std::ferror(file))
        tell_user_error("Failed to read epdfile: %s; the positions before the error are counted",
                        fileName);
    std::fclose(file);
    log_text(makeZtvSummary());

    const SolutionStatistics &s = solutionStats;
    send_line("\nResult by depth:\n");
    send_line("%s", kDepthHeader);
    print_table(s.byDepth, "[%4.0f]  %9.1f  %6.2f  %d/%d (%d/%d) (%d/%d)");
    send_line("\nResult by time:\n");
    send_line("%s", kTimeHeader);
    print_table(s.byTime, "%4.1f  %9.1f  [%6.2f]  %d/%d (%d/%d) (%d/%d)");
    send_line("\nResult by nodes:\n");
    send_line("%s", kNodeHeader);
    print_table(s.byNodes, "%4.1f  [%9.1f]  %6.2f  %d/%d (%d/%d) (%d/%d)");
    send_line("Totals:  ");
    if (s.totals.positions != 0) {
        double count = static_cast<double>(s.totals.positions);
        send_line("%4.2f  %9.1f  %6.2f  %d/%d mates: %d", s.totals.depth / count,
                  s.totals.nodes / count, s.totals.seconds / count,
                  static_cast<int>(s.totals.solved), static_cast<int>(s.totals.positions),
                  static_cast<int>(s.totals.matesBefore));
    }
    if (unsolved.empty()) {
        send_line("Unsolved: none");
    } else {
        send_line("Unsolved: %d of %d", int(unsolved.size()), static_cast<int>(s.totals.positions));
        for (const Unsolved &u : unsolved)
            if (u.id.empty())
                send_line("  line %ld (no id), played %s", u.lineNumber, u.played.c_str());
            else
                send_line("  %s (line %ld), played %s", u.id.c_str(), u.lineNumber,
                          u.played.c_str());
    }
    return static_cast<int>(s.totals.solved);
}

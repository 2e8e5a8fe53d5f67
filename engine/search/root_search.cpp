#include "search/root_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "board/endgame_probe.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "core/clock.h"
#include "core/output.h"
#include "core/settings.h"
#include "search/alpha_beta.h"
#include "search/move_ordering.h"
#include "search/repetition.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_thread.h"
#include "search/search_threads.h"
#include "search/solution_statistics.h"
#include "search/transposition_table.h"

RootMoves rootMoves = {};

void search_new_root() {
    reset_search_counters();
    const int count = gameRoot.keptRootMoveCount;
    for (int i = 0; i < count; ++i)
        rootMoves.list[i] = RootMove{gameRoot.keptRootMoves[i], 0, 0};
    rootMoves.list[count] = RootMove{0, 0, 0};
    rootMoves.count = count;
    rootMoves.formerBestCount = 0;
}

namespace {

constexpr int kMaxIterations = 30;

// Table lines are diagnostics; they stop well before the ends of the ply
// stack and of the log line.
constexpr int kMaxTableLine = 40;
constexpr std::size_t kTextLimit = 900;

double elapsed_seconds() { return wall_seconds() - searchState.searchStart; }

void root_take_child(SearchThread &t, Move move) {
    PvTable &pv = t.pv;
    auto &row = pv[0];
    row[0] = move;
    for (int c = 1; c < kPvSize; ++c) {
        row[c] = pv[1][c];
        if (row[c] == 0)
            return;
    }
    row[kPvSize - 1] = 0;
}

void append(char *text, std::size_t size, const char *piece) {
    std::size_t used = std::strlen(text);
    if (used + 1 < size)
        std::snprintf(text + used, size - used, "%s", piece);
}

// Game-history occurrences of the current position since the last
// irreversible move.
int game_repetitions(const Position &pos) {
    const HashKey key = current_record(pos).hashKey;
    int matches = 0;
    for (int i = std::min(gameHistory.gameLength, GAME_HISTORY_SIZE) - 1;
         i > gameHistory.lastIrreversible; --i)
        if (gameHistory.gameHashes[i] == key)
            ++matches;
    return matches;
}

// Follows the table from the current position, alternating between the
// current and the saved result, and appends the moves. Every move is checked
// against the position before it is made.
void walk_table_line(SearchThread &t, int copy, bool markNone, char *text, std::size_t size,
                     int length) {
    Position &pos = t.position;
    if (length >= kMaxTableLine || pos.ply >= kLeafPly - 2 || pos.searchPly >= kLeafPly - 2 ||
        std::strlen(text) > kTextLimit)
        return;
    const TTResult cur = tt_probe(t);
    const TTResult prev = tt_probe_previous(t);
    const TTResult &followed = copy == 0 ? cur : prev;
    const TTResult &other = copy == 0 ? prev : cur;
    if (followed.move == 0 || !(followed.flags & TT_LOWER)) {
        if (markNone)
            append(text, size, " none");
        return;
    }
    const bool otherUpper = (other.flags & TT_UPPER) != 0;
    if (followed.move == NULL_MOVE) {
        if (current_record(pos).move == NULL_MOVE || in_check(pos))
            return;
        append(text, size, " null");
        make_null_move(pos);
        if (!is_repetition(pos))
            walk_table_line(t, copy ^ 1, otherUpper, text, size, length + 1);
        unmake_null_move(pos);
        return;
    }
    const Move move = followed.move;
    if (!is_pseudo_legal(pos, move))
        return;
    char san[MOVE_TEXT_SIZE];
    print_san(san, move);
    append(text, size, " ");
    append(text, size, san);
    if (cur.move != prev.move) {
        bool better = cur.score > prev.score + 10;
        if (copy == 0 && (prev.move == 0 || better))
            append(text, size, "!");
        else if (copy == 1 && (cur.move == 0 || better))
            append(text, size, "?");
    }
    make_move(pos, move);
    if (!own_king_attacked(pos) && !is_repetition(pos))
        walk_table_line(t, copy ^ 1, otherUpper, text, size, length + 1);
    unmake_move(pos);
}

void log_table_diagnostics(SearchThread &t, const char *moveText, int iteration) {
    const TTResult cur = tt_probe(t);
    const TTResult prev = tt_probe_previous(t);
    double i = iteration;
    double weight = (i / (i + 3.0)) * (i / (i + 3.0));
    double cv = weight * (std::tanh(0.00255 * prev.score) - std::tanh(0.00255 * cur.score));
    bool swung = ((cur.flags & TT_UPPER) && (prev.flags & TT_LOWER) && cv > 0.015) ||
                 ((cur.flags & TT_LOWER) && (prev.flags & TT_UPPER) && cv < -0.015);
    if (!swung)
        return;
    char text[1024];
    std::snprintf(text, sizeof text, "CV(%.2f): %s", cv, moveText);
    walk_table_line(t, cv > 0 ? 1 : 0, false, text, sizeof text, 0);
    log_line("%s", text);
}

// A mate score ends the deepening once the full-width search has covered
// every ply of it; a mate seen beyond the nominal depth (through extensions
// or the quiescence search's checks) is searched on, where a shorter one or
// a refutation may still show.
bool proven_mate(int score, int iteration) {
    if (score > -MATE_THRESHOLD && score < MATE_THRESHOLD)
        return false;
    return MATE_SCORE - std::abs(score) <= iteration;
}

void move_to_front(RootMoves &moves, int k) {
    RootMove found = moves.list[k];
    RootMove front = moves.list[0];
    if (moves.formerBestCount >= k) {
        moves.list[k] = front;
    } else if (moves.formerBestCount == 0) {
        moves.list[k] = front;
        moves.formerBestCount = 1;
    } else {
        moves.list[k] = moves.list[moves.formerBestCount];
        moves.list[moves.formerBestCount] = front;
        ++moves.formerBestCount;
    }
    moves.list[0] = found;
}

}  // namespace

int restrict_root_moves(std::span<const Move> moves) {
    RootMoves kept = rootMoves;
    int n = 0;
    for (const Move wanted : moves) {
        bool found = false;
        for (int i = 0; i < kept.count && !found; ++i) {
            if ((kept.list[i].move & MOVE_COMPARE) != (wanted & MOVE_COMPARE))
                continue;
            found = true;
            bool listed = false;
            for (int j = 0; j < n; ++j)
                listed |= rootMoves.list[j].move == kept.list[i].move;
            if (!listed && n < MAX_ROOT_MOVES - 1)
                rootMoves.list[n++] = RootMove{kept.list[i].move, 0, 0};
        }
    }
    if (n == 0)
        return rootMoves.count;
    rootMoves.list[n] = RootMove{0, 0, 0};
    rootMoves.count = n;
    rootMoves.formerBestCount = 0;
    return n;
}

bool root_position_searchable() {
    if (position.pieceSquare[0] >= NO_SQUARE || position.pieceSquare[16] >= NO_SQUARE)
        return false;
    const PlyRecord &record = current_record(position);
    int side = static_cast<int>(record.sideToMove);
    Square enemyKing = king_square(position, side ^ 1);
    return (record.attacks[enemyKing] & side_half(side)) == 0;
}

void sort_root_moves(RootMoves &rootMoves) {
    const int n = rootMoves.formerBestCount;
    const int count = std::min<int>(rootMoves.count, MAX_ROOT_MOVES - 1);
    if (n > 2) {
        for (int i = 2; i < n && i < count; ++i) {
            RootMove entry = rootMoves.list[i];
            int j = i;
            while (j > 1 && rootMoves.list[j - 1].score < entry.score) {
                rootMoves.list[j] = rootMoves.list[j - 1];
                --j;
            }
            rootMoves.list[j] = entry;
        }
    }
    if (n != 0) {
        for (int i = n + 1; i < count; ++i) {
            RootMove entry = rootMoves.list[i];
            int j = i;
            while (j > n && rootMoves.list[j - 1].nodes < entry.nodes) {
                rootMoves.list[j] = rootMoves.list[j - 1];
                --j;
            }
            rootMoves.list[j] = entry;
        }
    }
}

namespace {

// Which of the two forms of a thinking line to build.
enum class ThinkingForm { Interface, Log };

// xboard shows a mate in N moves as 100000 + N and being mated in N as
// -100000 - N; VMZ.cfg's CLASSIC_MATE_SCORES keeps the search's own scores.
constexpr int kInterfaceMate = 100000;

int interface_score(int score) {
    if (settings.classicMateScores)
        return score;
    if (score >= MATE_THRESHOLD)
        return kInterfaceMate + (MATE_SCORE - score + 1) / 2;
    if (score <= -MATE_THRESHOLD)
        return -kInterfaceMate - (MATE_SCORE + score + 1) / 2;
    return score;
}

// Marker words (repetitions, stand pat, table cut-offs) have neither squares.
bool is_marker_word(Move move) { return move_from(move) == 0 && move_to(move) == 0; }

// " depth score centiseconds nodes" and the root line, eight moves to a
// text line with continuation lines indented under the first move.
void build_thinking_line(char *line, std::size_t size, int score, int depth, double elapsed,
                         std::uint64_t nodes, bool failHigh, bool failLow, ThinkingForm form) {
    const SearchThread &t = searchThread;
    const bool full = form == ThinkingForm::Log;
    int header =
        std::snprintf(line, size, " %2d %4d %4d %6llu ", depth, score,
                      static_cast<int>(elapsed * 100.0), static_cast<unsigned long long>(nodes));
    char indent[72];
    const int indentLength = std::clamp(header + 1, 0, static_cast<int>(sizeof indent) - 2);
    indent[0] = '\n';
    std::memset(indent + 1, ' ', static_cast<std::size_t>(indentLength));
    indent[indentLength + 1] = '\0';
    int moves = 0;
    for (int k = 0; k < kPvSize && t.pv[0][k] != 0; ++k) {
        if (std::strlen(line) > kTextLimit)
            break;
        if (!full && is_marker_word(t.pv[0][k]))
            continue;
        append(line, size, moves > 0 && moves % 8 == 0 ? indent : " ");
        char text[MOVE_TEXT_SIZE];
        sprint_move_string(text, t.pv[0][k]);
        append(line, size, text);
        ++moves;
    }
    if (!full)
        return;
    if (failHigh)
        append(line, size, " ++");
    if (failLow)
        append(line, size, " --");
    if (moves >= 1 && ((moves - 1) % 8 == 6 || (moves - 1) % 8 == 7) && elapsed > 0.1) {
        append(line, size, indent);
    } else {
        append(line, size, " ");
    }
    if (elapsed > 0.1) {
        char speed[64];
        std::snprintf(speed, sizeof speed, "(%2.1fk)",
                      static_cast<double>(nodes) / (elapsed * 1000.0));
        append(line, size, speed);
    }
}

}  // namespace

void report_line(int score, int depth, bool failHigh, bool failLow) {
    SearchState &s = searchState;
    SearchThread &t = searchThread;
    const double elapsed = elapsed_seconds();
    const std::uint64_t nodes = searched_nodes();
    record_solution_progress(nodes, depth, elapsed, score, t.pv[0][0]);
    if (searchHooks.thinking) {
        searchHooks.thinking(ThinkingReport{score, depth, failHigh, failLow});
        return;
    }
    if (depth <= 1 && !(score >= MATE_THRESHOLD || (score <= -MATE_THRESHOLD && !failLow)))
        return;

    // Two forms of the line: an xboard interface's holds the score as it
    // shows scores and nothing but moves in the line, since it parses that
    // text as moves; the log's keeps the marker words, the fail-high/low
    // marks and the speed.
    char full[1024];
    build_thinking_line(full, sizeof full, score, depth, elapsed, nodes, failHigh, failLow,
                        ThinkingForm::Log);
    char sent[1024];
    if (searchControl.interfaceLines)
        build_thinking_line(sent, sizeof sent, interface_score(score), depth, elapsed, nodes,
                            failHigh, failLow, ThinkingForm::Interface);
    else
        std::memcpy(sent, full, sizeof sent);

    if (searchControl.postThinking &&
        (elapsed > 0.1 || score > MATE_THRESHOLD || score < -MATE_THRESHOLD)) {
        s.earlyPostNodes = 0;
        send_line("%s", sent);
        if (std::strcmp(sent, full) != 0)
            log_line("%s", full);
        if (elapsed <= 0.1)
            s.earlyPostNodes = nodes;
    } else {
        // An interface keeps showing the last line it got: one sent early
        // and now superseded by a line it will not see is blanked. A batch
        // run prints lines for a reader, who has no use for the blank one.
        if (searchControl.interfaceLines && s.earlyPostNodes != 0 && s.earlyPostNodes <= nodes)
            send_line(" 0 0 0 0 ");
        s.earlyPostNodes = 0;
        log_line("%s", full);
    }
}

int search_root_move(SearchThread &t, int index, int iteration, int alpha, int beta,
                     int bestSoFar) {
    SearchState &s = searchState;
    Position &pos = t.position;
    RootMove &entry = t.rootMoves.list[index];
    const std::uint64_t nodesBefore = t.nodeCount;
    // Messages, thinking lines and the clock's fail-low state are the main
    // thread's; a helper only searches (and the notation works on the game's
    // board, which the main thread is moving on).
    char moveText[MOVE_TEXT_SIZE] = "";
    if (t.main)
        print_san(moveText, entry.move);
    int result = 0;
    // The lower bound this move proved when it last failed high above the
    // best so far; NO_SCORE while it has not.
    int provenBound = NO_SCORE;
    const int depth = ONE_PLY * iteration - ONE_PLY;

    // With a known root result the filter has kept only moves that hold it or
    // whose result the tables cannot confirm; asking again marks the first
    // exact and leaves the others unverified, so a move into a missing table
    // is never taken for a sure win or draw.
    const int rootResult = pos.plyStack[0].probeResult;
    make_move(pos, entry.move);
    if (is_exact_result(rootResult))
        probeEndgame(pos, t.probeMemory, 0);

    for (;;) {
        int score;
        if (is_repetition(pos)) {
            t.pv[1][1] = game_repetitions(pos) >= 2 ? PV_REP3 : PV_REP2;
            t.pv[1][2] = 0;
            score = 0;
        } else {
            score = -alpha_beta(t, -beta, -alpha, depth);
            if (!s.abortSearch && score == beta && beta == alpha + 1) {
                if (t.main)
                    log_line("Failhigh %s %llu", moveText,
                             static_cast<unsigned long long>(t.nodeCount));
                beta += 10;
                bool failLowBefore = false;
                if (t.main) {
                    failLowBefore = s.rootFailLow;
                    s.rootFailLow = true;
                }
                score = -alpha_beta(t, -beta, -alpha, depth);
                if (t.main)
                    s.rootFailLow = failLowBefore;
                if (t.main && !s.abortSearch && score <= alpha)
                    log_line("FALSE ++%s", moveText);
            }
        }
        std::uint64_t spent = t.nodeCount - nodesBefore;
        entry.nodes = static_cast<std::int32_t>(std::min<std::uint64_t>(spent, INT32_MAX));
        if (s.abortSearch) {
            unmake_move(pos);
            return result;
        }
        entry.score = score;
        const bool outside = score <= alpha || score >= beta;
        if (score > bestSoFar) {
            if (score >= beta)
                provenBound = score;
            root_take_child(t, entry.move);
            if (t.main)
                report_line(score, iteration, score >= beta, score <= alpha);
            result = 1;
        } else if (provenBound != NO_SCORE) {
            // A full-window search proved this move better than the best so
            // far, and the wider one now says it is not. Going back to the
            // old move trusts the weaker result: a fail-high stands on a line
            // the search found, a fail-low only on every reply it refuted. The
            // move stays best with the bound it proved.
            if (t.main)
                log_line("Keeping %s after its re-search failed low", moveText);
            entry.score = provenBound;
            break;
        }
        if (t.main) {
            if (index == 0 && score < t.rootMoves.previousScore - 15 && !s.rootFailLow) {
                if (iteration >= 6)
                    log_line("*root failed low*");
                s.rootFailLow = true;
            }
            if (score > t.rootMoves.previousScore - 10 && s.rootFailLow) {
                if (iteration >= 6)
                    log_line("*reset root fail low*");
                s.rootFailLow = false;
            }
        }
        const int width = beta - alpha;
        if (score >= beta)
            beta = score + width + 5;
        if (score <= alpha)
            alpha = score - width - 5;
        alpha = std::max(alpha, -MATE_SCORE);
        beta = std::min(beta, MATE_SCORE);
        if (!(score > bestSoFar && outside))
            break;
    }

    if (t.main)
        log_table_diagnostics(t, moveText, iteration);
    unmake_move(pos);
    return result;
}

namespace {

// One iteration over the thread's root moves: the first with a window
// around the previous score, the others with a null window against the best
// so far, a move that beats it going to the front.
void search_iteration(SearchThread &t) {
    SearchState &s = searchState;
    RootMoves &moves = t.rootMoves;
    const int count = std::min<int>(moves.count, MAX_ROOT_MOVES - 1);
    const int first = moves.list[0].score;
    if (t.main)
        s.rootMoveIndex = 0;
    search_root_move(t, 0, t.iteration, first - 40, first + 40, NO_SCORE);
    for (int k = 1; k < count; ++k) {
        const int best = moves.list[0].score;
        t.rootBestScore = best;
        if (t.main)
            s.rootMoveIndex = k;
        if (search_root_move(t, k, t.iteration, best, best + 1, best) == 1)
            move_to_front(moves, k);
    }
}

}  // namespace

void helper_search(SearchThread &t) {
    t.selDepth = 0;
    t.falseFailHighs = 0;
    t.iteration = 0;
    t.pv[0][0] = 0;
    age_history(t.heuristics);
    while (t.iteration < kMaxIterations && !searchState.abortSearch &&
           !proven_mate(t.rootMoves.list[0].score, t.iteration)) {
        sort_root_moves(t.rootMoves);
        t.rootMoves.previousScore = t.rootBestScore = t.rootMoves.list[0].score;
        ++t.iteration;
        if (helper_skips_iteration(t, t.iteration))
            continue;
        search_iteration(t);
    }
}

void iterative_search(Move *line, int *score, std::uint64_t *nodes, int *depth) {
    SearchState &s = searchState;
    SearchThread &t = searchThread;
    s.searchStart = wall_seconds();
    // A line an earlier search sent early is no line of this one.
    s.earlyPostNodes = 0;
    t.nodeCount = 0;
    t.nextCheckNodes = 0;
    s.abortSearch = false;
    s.rootMoveIndex = 0;
    t.selDepth = 0;
    line[0] = 0;
    if (score)
        *score = 0;
    if (nodes)
        *nodes = 1;
    if (depth)
        *depth = 1;

    if (!root_position_searchable()) {
        log_line(
            "Position cannot be searched: a king is missing or the side not to move is in check");
        return;
    }

    // The root filter drops moves that turn a known database result into
    // another; when tables disagree it can drop them all. Playing on with
    // every legal move beats announcing a mate or stalemate that is not there.
    if (rootMoves.count == 0) {
        Move legal[MAX_ROOT_MOVES];
        list_legal_moves(position, 0, legal);
        int n = 0;
        for (; n < MAX_ROOT_MOVES - 1 && legal[n] != 0; ++n)
            rootMoves.list[n] = {legal[n], 0, 0};
        rootMoves.list[n] = {0, 0, 0};
        rootMoves.count = n;
        if (n != 0)
            log_line("Root filter left no move; searching all %d legal moves", n);
    }

    // Every search starts from a clean root list: scores left by an earlier
    // search of the same position (say a mate found in analysis) must not end
    // this one before it has begun.
    const int count = std::min<int>(rootMoves.count, MAX_ROOT_MOVES - 1);
    for (int i = 0; i < count; ++i)
        rootMoves.list[i].score = rootMoves.list[i].nodes = 0;
    rootMoves.formerBestCount = 0;
    // The depth step compares each record's hanging and passed sets with its
    // parent's; start every search from zero so that node counts depend on
    // the position and the tables only.
    for (PlyRecord &record : position.plyStack)
        record.hangingSet = record.passedSet = 0;

    if (count < 2) {
        if (count == 1 && searchControl.engineMode != SearchMode::Analyze) {
            log_line("Single legal move");
            line[0] = rootMoves.list[0].move;
            line[1] = 0;
            record_solution_progress(1, 1, 0.0, 0, rootMoves.list[0].move);
            finish_position_statistics(0, 0.0, searchLimits.maxNodes);
            return;
        }
        if (count == 0)
            return;
    }

    age_history(t.heuristics);
    advance_tt_age();
    t.pv[0][0] = 0;
    s.firstIterationDone = false;
    t.iteration = 0;

    // A root in trouble at the end of an iteration (its best score fell and
    // nothing recovered it) keeps the soft limit suspended into the next one,
    // so that the move that replaced the old best is searched once more
    // before the search may stop.
    s.rootFailLow = false;
    // The helpers search copies of this root, sharing the table.
    start_helpers();
    while (t.iteration < kMaxIterations && !proven_mate(rootMoves.list[0].score, t.iteration)) {
        t.nextCheckNodes = t.nodeCount;
        sort_root_moves(rootMoves);
        rootMoves.previousScore = t.rootBestScore = rootMoves.list[0].score;
        ++t.iteration;
        search_iteration(t);
        if (t.iteration >= 3 && rootMoves.list[0].score > -350)
            searchControl.resignAllowed = false;
        s.firstIterationDone = true;
        if (s.abortSearch)
            break;
    }
    finish_helpers();

    const double elapsed = elapsed_seconds();
    const std::uint64_t allNodes = searched_nodes();
    if (t.iteration > 0) {
        log_line("Internal false failhighs: %d", t.falseFailHighs);
        finish_position_statistics(allNodes, elapsed, searchLimits.maxNodes);
        log_line("target depth:%d, duration:%.2f, nodes:%llu, score:%d", t.iteration, elapsed,
                 static_cast<unsigned long long>(allNodes), rootMoves.list[0].score);
    }
    int length = 0;
    for (; length < kMaxLineLength - 1 && length < kPvSize && t.pv[0][length] != 0; ++length)
        line[length] = t.pv[0][length];
    line[length] = 0;
    if (score)
        *score = rootMoves.list[0].score;
    if (nodes)
        *nodes = allNodes;
    if (depth)
        *depth = t.iteration - 1;
}

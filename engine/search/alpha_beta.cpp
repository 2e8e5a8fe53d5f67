#include "search/alpha_beta.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <optional>

#include "board/endgame_probe.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/tables.h"
#include "core/clock.h"
#include "eval/evaluate.h"
#include "eval/score_bounds.h"
#include "search/depth_step.h"
#include "search/move_ordering.h"
#include "search/quiescence.h"
#include "search/repetition.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_thread.h"
#include "search/search_threads.h"
#include "search/see.h"
#include "search/transposition_table.h"

namespace {

// Margins and depths of the search steps, in one place. Depths are in
// sixteenths of a ply (ONE_PLY), scores in evaluation points.

// Clock and input: the clock every 501 nodes, the input every eleventh time.
constexpr int kCheckInterval = 500;
constexpr int kChecksPerPoll = 10;

// Endgame databases. Below kCheapProbeDepth a null-window node asks only
// what the library holds in memory; from kFullProbeDepth on a node within a
// table's material asks even after a quiet move, disk and all. A side that is winning by the tables may stand
// pat on its static score up to kWinStandPatDepth. When the last move made
// the result known, the rest of the line matters less: a new draw is
// searched to half the depth less kNewDrawReduction, any other new result
// one ply shallower, and a result that replaced another known one to half
// of that less kChangedResultReduction.
constexpr int kCheapProbeDepth = 2 * ONE_PLY;
constexpr int kFullProbeDepth = 6 * ONE_PLY;
constexpr int kWinStandPatDepth = 4 * ONE_PLY;
constexpr int kNewDrawReduction = 3 * ONE_PLY;
constexpr int kChangedResultReduction = 6 * ONE_PLY;

// Close to the horizon, off the principal variation, a node whose static
// score stands this far above beta per ply left is taken to hold beta.
constexpr int kStaticCutMarginPerPly = 100;
constexpr int kStaticCutMaxDepth = 3 * ONE_PLY;

// Below alpha by this much per ply left, up to two plies before the
// horizon, a node is handed to the quiescence search.
constexpr int kRazorMargin = 200;
constexpr int kRazorMaxDepth = 2 * ONE_PLY;

// The null move's child is searched this much shallower than a normal
// move's, plus a sixth of the remaining depth. With a rook's worth of
// pieces or less, zugzwang is too common for the null move to be trusted.
// A null move that gets mated shows a threat: the node is searched a
// quarter ply deeper, but never deeper than its parent's depth less an
// eighth.
constexpr int kNullMoveExtraReduction = ONE_PLY;
constexpr int kNullMoveDepthShare = 6;
constexpr int kZugzwangUnits = 5;
constexpr int kMateThreatExtension = ONE_PLY / 4;
constexpr int kMateThreatCap = ONE_PLY / 8;

// Quiet moves near the horizon are skipped when the static score lies this
// far below alpha: at the horizon, one ply and two plies before it. A
// skipped move stands for the static score plus kFutileMoveGain, which stays
// below alpha. Against a rook's worth of pieces or less the opponent has
// too little to lose for the static score to be trusted.
constexpr std::array<int, 3> kFutilityMargins = {200, 300, 450};
constexpr int kFutilityMaxDepth = 2 * ONE_PLY;
constexpr int kFutileMoveGain = 128;
constexpr int kFutilityEnemyUnits = 5;

// The first move of a node is extended by kSingularExtension when the
// table says it was extended before, or when no other move comes within
// kSingularMargin of alpha at kSingularReduction less depth. The test costs
// a search of every move, so it runs only with depth to spare: more than
// kSingularMinDepth, or kSingularMinDepthPv on the principal variation.
constexpr int kSingularExtension = 3 * ONE_PLY / 8;
constexpr int kSingularMargin = 50;
constexpr int kSingularReduction = 3 * ONE_PLY;
constexpr int kSingularMinDepth = 5 * ONE_PLY;
constexpr int kSingularMinDepthPv = 3 * ONE_PLY;
constexpr int kSingularMinPly = 3;  // not close to the root, where every move is searched anyway

// Late quiet moves are searched first at a reduced depth: in a well-ordered
// list a move that comes after the hash move, the captures and the killers
// rarely beats alpha, and when it does it is searched again at full depth.
constexpr int kReducedFromMove = 3;  // moves searched before reductions start
constexpr int kReductionMinDepth = 2 * ONE_PLY;
// A quiet move with no history left (it never refuted a move here, or
// failed at least as often as it did) is reduced half a ply more.
constexpr int kNoHistoryReduction = ONE_PLY / 2;

// Close to the horizon, off the principal variation, quiet moves late in
// the list are not searched at all once this many moves have been: with
// good ordering they almost never change the result.
constexpr int kLateMovePruningDepth = 3 * ONE_PLY;

// A cutoff stores a lower bound this much below the score that caused it
// (but not below beta): a fail-soft score from a refuted move overstates
// what the node is worth to the next search that meets it.
constexpr int kCutoffStoreMargin = 125;

// Quiet moves remembered per node for the history penalty at a cutoff.
constexpr int kMaxTriedQuiets = 64;

int futility_margin_index(int depth) {
    return depth <= 0 ? 0 : std::min((depth + ONE_PLY - 1) / ONE_PLY, 2);
}

int late_move_count(int depth) {
    const int plies = std::max(depth, 0) / ONE_PLY + 1;
    return 3 + plies * plies;
}

// The plies left, counting the horizon ply itself: the margins per ply of
// the static cut and of razoring.
int plies_left(int depth) { return std::max(depth, 0) / ONE_PLY + 1; }

int floor_log2(int x) { return std::bit_width(static_cast<unsigned>(x)) - 1; }

// Reduction in sixteenths: grows with the log of the depth and of the
// move's place in the list, less in nodes on the principal variation, more
// for a move without history, and always leaves the child at least one ply.
int late_move_reduction(int depth, int movesSearched, bool wideWindow, bool noHistory) {
    int r = ONE_PLY / 2 + ONE_PLY / 4 * floor_log2(depth / ONE_PLY) * floor_log2(movesSearched);
    if (wideWindow)
        r -= ONE_PLY / 2;
    if (noHistory)
        r += kNoHistoryReduction;
    return std::clamp(r, 0, depth - ONE_PLY);
}

// Whether the first occupied square from `from` towards `target` is `target`.
bool clear_path(const Position &pos, Square from, Square target) {
    int step = lineStep[from][target];
    if (step == 0)
        return false;
    for (Square sq = from + step; sq != target; sq += step)
        if (pos.board[sq] & SQ_OCCUPIED)
            return false;
    return true;
}

bool is_diagonal_step(int step) { return step == 7 || step == -7 || step == 9 || step == -9; }

bool is_mate_score(int score) { return score >= MATE_THRESHOLD || score <= -MATE_THRESHOLD; }

// Clock, limits and input, every 501 nodes. Returns false when the search
// has to stop.
bool check_clock_and_input(SearchThread &thread) {
    SearchState &s = searchState;
    // The limits count the nodes of every thread; the checks themselves
    // follow this thread's own count.
    const std::uint64_t own = thread.nodeCount;
    const std::uint64_t nodes = searched_nodes();
    thread.nextCheckNodes = own + kCheckInterval;
    // A node limit is met at the first node past it rather than up to a
    // whole interval later, so that "so many nodes" means just that.
    const std::uint64_t nodeLimit = searchLimits.maxNodes;
    if (nodeLimit != 0 && nodes < nodeLimit && nodeLimit - nodes < kCheckInterval)
        thread.nextCheckNodes = own + (nodeLimit - nodes);
    if (s.pollCounter >= kChecksPerPoll) {
        s.pollCounter = 0;
        if (searchHooks.inputPoll && !searchHooks.inputPoll())
            return false;
    } else {
        ++s.pollCounter;
    }
    if (searchControl.engineMode == SearchMode::Play && s.firstIterationDone) {
        const SearchLimits &l = searchLimits;
        const double elapsed = l.nodeRate > 0.0 ? static_cast<double>(nodes) / l.nodeRate
                                                : wall_seconds() - s.searchStart;
        if (l.hardTime != 0.0 && elapsed > l.hardTime)
            return false;
        if (!s.rootFailLow && l.softTime != 0.0 && elapsed > l.softTime)
            return false;
        if (l.maxNodes != 0 && nodes > l.maxNodes)
            return false;
        if (l.maxIteration != 0 && thread.iteration > l.maxIteration)
            return false;
    }
    return true;
}

// Every 501 nodes: the main thread looks at the clock, the limits and the
// input; a helper shows the main thread how many nodes it has searched.
bool checkpoint(SearchThread &thread) {
    if (thread.main)
        return check_clock_and_input(thread);
    thread.publishedNodes = thread.nodeCount;
    thread.nextCheckNodes = thread.nodeCount + kCheckInterval;
    return true;
}

// Counts the node and passes the checkpoints. False when the search has to
// stop (the abort flag is set).
bool count_node(SearchThread &thread, int searchPly) {
    ++thread.nodeCount;
    thread.selDepth = std::max(thread.selDepth, searchPly);
    if (thread.nodeCount > thread.nextCheckNodes && !checkpoint(thread)) {
        searchState.abortSearch = true;
        return false;
    }
    return true;
}

int enter_quiescence(SearchThread &t, int alpha, int beta) {
    t.qsEntryPly = t.position.searchPly;
    return quiesce(t, alpha, beta);
}

// What the steps of one full-width node share. alpha and beta are the
// node's window as the steps narrow it; wideWindow says how the node was
// entered (off the principal variation every window is a null window).
struct Node {
    SearchThread &t;
    Position &pos;
    PlyRecord &record;
    int alpha;
    int beta;
    const int depth;  // the parent's remaining depth
    const int nStep;  // the node's depth as the depth step gave it
    int n;            // the node's depth, as the steps below change it
    const int sp;     // search ply
    const int side;   // side to move
    const bool inCheck;
    const bool wideWindow;
    const Move m;                // the move that led here
    int probeResult = 0;         // the record's result once the databases were asked
    int staticScore = NO_SCORE;  // evaluated once, when a step first asks

    int static_score() {
        if (staticScore == NO_SCORE)
            staticScore = evaluate(pos, t.evalMemory, record, alpha, beta);
        return staticScore;
    }
    // A node below the root reached by a real move, not in check: where
    // the static score may stand for the node.
    bool quiet_node() const { return sp != 0 && m != NULL_MOVE && !inCheck; }
};

// Whether and how the databases are asked about the node. A position after
// a capture or promotion may have entered a table's material; a quiet move
// changes nothing the tables know, except close to the root or with depth
// to spare. Cheap nodes ask the library's memory only.
void probe_for_node(SearchThread &t, const PlyRecord &record, int alpha, int beta, int depth) {
    Position &pos = t.position;
    EndgameProbeMemory &memory = t.probeMemory;
    const int sp = pos.searchPly;
    const Move m = record.move;
    const bool tactical = m != NULL_MOVE && (m & MOVE_TACTICAL);
    const bool nullWindowLeaf = depth < kCheapProbeDepth && beta == alpha + 1;
    if (record.probeResult == ZTV_NO_TABLE) {
        if (sp >= 1 && tactical)
            probeEndgame(pos, memory, sp >= 2 && nullWindowLeaf ? 1 : 0);
        return;
    }
    if (sp <= 1 || depth >= kFullProbeDepth) {
        probeEndgame(pos, memory, 0);
    } else if (m & (MOVE_CAPTURE | MOVE_EN_PASSANT)) {
        probeEndgame(pos, memory, nullWindowLeaf ? 1 : 0);
    } else if (m != NULL_MOVE && (m & MOVE_PROMOTION)) {
        bool underPromotion = move_promotion(m) != QUEEN;
        probeEndgame(pos, memory, nullWindowLeaf || underPromotion ? 1 : 0);
    }
}

// Bounds from the endgame databases. A known result confines the score to
// its band (a win at kTableWinBound or more, a loss at minus that or less,
// a draw within kTableDrawBand), so the window narrows to the band or the
// node is decided at once. A result the last move made known shortens the
// rest of the line: what follows can only change the score within the band.
std::optional<int> endgame_bounds(Node &node) {
    probe_for_node(node.t, node.record, node.alpha, node.beta, node.depth);
    const int v = node.record.probeResult;
    node.probeResult = v;
    if (!is_exact_result(v))
        return std::nullopt;
    int &alpha = node.alpha;
    int &beta = node.beta;
    if (v == ZTV_DRAW) {
        if (alpha >= kTableDrawBand)
            return kTableDrawBand;
        if (alpha < -kTableDrawBand)
            alpha = -kTableDrawBand;
        if (beta > kTableDrawBand)
            beta = kTableDrawBand;
        else if (beta <= -kTableDrawBand)
            return -kTableDrawBand;
    } else if (v == node.side) {
        if (alpha >= -kTableWinBound)
            return -kTableWinBound;
        if (beta > -kTableWinBound + 1)
            beta = -kTableWinBound + 1;
    } else {
        if (beta <= kTableWinBound)
            return kTableWinBound;
        if (alpha < kTableWinBound - 1)
            alpha = kTableWinBound - 1;
        // Unless the root itself is known to be won, a won node whose
        // static score already reaches beta needs no search: the win is
        // what the line was looking for.
        if (!is_exact_result(node.pos.plyStack[0].probeResult) && node.n <= kWinStandPatDepth) {
            int s = evaluate(node.pos, node.t.evalMemory, node.record, alpha, beta);
            if (s >= beta)
                return s;
        }
    }
    const int parentResult = node.pos.plyStack[std::max(node.pos.ply - 1, 0)].probeResult;
    if (node.sp >= 1 && parentResult != v) {
        int &n = node.n;
        n = v == ZTV_DRAW ? n / 2 - kNewDrawReduction : n - ONE_PLY;
        if (is_exact_result(parentResult))
            n = n / 2 - kChangedResultReduction;
        if (n <= -ONE_PLY)
            return enter_quiescence(node.t, alpha, beta);
    }
    return std::nullopt;
}

// The transposition-table cut: a stored result at least as deep as the
// node decides it, unless it contradicts what the databases know (the
// table's score then comes from a line that missed the known result). An
// exact score cuts only when the running search stored it: one of an
// earlier search was found from another root, and only its move is trusted.
std::optional<int> table_cut(const Node &node, const TTResult &tt, Move hashMove) {
    if (tt.depth < node.n)
        return std::nullopt;
    const int v = node.probeResult;
    const int w = is_unverified_result(v) ? v - kUnverifiedOffset : v;
    if (is_exact_result(w)) {
        bool contradicts;
        if (w == node.side)
            contradicts = tt.score >= -kTableWinBound;
        else if (w == ZTV_DRAW)
            contradicts = tt.score >= kTableDrawBand || tt.score <= -kTableDrawBand;
        else
            contradicts = tt.score <= kTableWinBound;
        if (contradicts)
            return std::nullopt;
    }
    const bool exactOfThisSearch =
        (tt.flags & TT_EXACT) == TT_EXACT && (tt.flags & TT_AGE) == transpositionTable.age;
    if ((tt.score >= node.beta && (tt.flags & TT_LOWER)) || exactOfThisSearch) {
        pv_set_row(node.t, hashMove ? hashMove : PV_TABLE_CUTOFF, hashMove ? PV_TABLE_CUTOFF : 0);
        return tt.score;
    }
    if (tt.score <= node.alpha && (tt.flags & TT_UPPER)) {
        pv_set_row(node.t, PV_TABLE_CUTOFF);
        return tt.score;
    }
    return std::nullopt;
}

// The static cut: close to the horizon, a node whose static score stands
// far above beta would need the opponent to win material back to fall
// under it; off the principal variation that is rare enough to take beta
// as held without a search.
std::optional<int> static_cut(Node &node) {
    if (!node.quiet_node() || node.wideWindow || node.n > kStaticCutMaxDepth ||
        is_mate_score(node.beta))
        return std::nullopt;
    if (node.static_score() - kStaticCutMarginPerPly * plies_left(node.n) >= node.beta)
        return node.staticScore;
    return std::nullopt;
}

// Razoring: close to the horizon and far below alpha, only a capture or a
// check could bring the node back, which is what the quiescence search
// looks at; when it finds nothing the node has failed low.
std::optional<int> razor(Node &node) {
    if (!node.quiet_node() || node.wideWindow || node.n > kRazorMaxDepth ||
        is_mate_score(node.alpha) ||
        node.static_score() + kRazorMargin * plies_left(node.n) >= node.alpha)
        return std::nullopt;
    const int q = enter_quiescence(node.t, node.alpha, node.alpha + 1);
    if (q <= node.alpha)
        return q;
    return std::nullopt;
}

// The null move: the side to move passes, and a reduced search shows
// whether its position is so good that even a free move for the opponent
// keeps it above beta. Played in place on this record, and only where
// passing cannot be the best move: not in check, not after another null
// move, not with too few pieces (zugzwang), and only when the static score
// already reaches beta. Deeper trees skip more of the null move's subtree.
std::optional<int> null_move(Node &node) {
    if (!node.quiet_node() || side_units(node.record.material, node.side) <= kZugzwangUnits ||
        node.wideWindow || node.static_score() < node.beta)
        return std::nullopt;
    make_null_move(node.pos);
    const int nullDepth = node.n - kNullMoveExtraReduction - node.n / kNullMoveDepthShare;
    const int nullScore = is_repetition(node.pos)
                              ? -MATE_SCORE
                              : -alpha_beta(node.t, -node.beta, 1 - node.beta, nullDepth);
    unmake_null_move(node.pos);
    if (searchState.abortSearch)
        return 0;
    if (nullScore >= node.beta) {
        pv_set_row(node.t, NULL_MOVE);
        tt_store(node.t, node.beta, node.n, TT_LOWER, NULL_MOVE);
        return nullScore;
    }
    if (nullScore < -MATE_THRESHOLD)
        node.n = std::max(node.n,
                          std::min(node.nStep + kMateThreatExtension, node.depth - kMateThreatCap));
    return std::nullopt;
}

// The singular-extension test of the first move x (already made): x is
// extended when no other move comes within kSingularMargin of alpha at a
// much reduced depth. Returns the extension; x is made again afterwards.
int singular_extension(SearchThread &t, MovePicker &picker, std::uint32_t x, int alpha, int depth,
                       int n) {
    Position &pos = t.position;
    int ext = kSingularExtension;
    unmake_move(pos);
    picker.complete_list();
    const Move xMove = x & MOVE_COMPARE;
    const int bound = alpha - kSingularMargin;
    const int begin = list_begin(pos), end = list_end(pos);
    for (int i = begin; i < end; ++i) {
        std::uint32_t &y = pos.moveBuffer[i];
        if (y == 0 || (y & MOVE_COMPARE) == xMove)
            continue;
        make_move(pos, y & MOVE_COMPARE);
        if (own_king_attacked(pos)) {
            unmake_move(pos);
            y = 0;
            continue;
        }
        if (is_repetition(pos)) {
            unmake_move(pos);
            if (alpha <= 0) {
                ext = 0;
                break;
            }
            continue;
        }
        int s = -alpha_beta(t, -bound - 1, -bound, n - kSingularReduction);
        unmake_move(pos);
        if (s > bound || searchState.abortSearch) {
            ext = 0;
            break;
        }
    }
    ext = std::min(ext, depth - n - 1);
    make_move(pos, xMove);
    return ext;
}

// What the move loop of one node keeps from move to move.
struct MoveLoop {
    int alphaAtLoop;  // alpha when the loop began: a fail-low stores it
    int best;         // fail-soft best score so far
    std::uint32_t bestMove = 0;
    int bestExt = 0;      // the extension the best move was searched with
    bool first = true;    // no legal move searched yet (repetitions do not count)
    bool futile = false;  // quiet moves are skipped (futility)
    int futileBase = 0;   // the static score a skipped move stands for
    bool legalMoveFound = false;
    int movesSearched = 0;
    int lateMoveCount = 0;  // quiet moves searched before the rest are pruned; 0 = no pruning
    std::array<std::uint32_t, kMaxTriedQuiets> triedQuiets;
    int triedQuietCount = 0;
};

// Futility: at the horizon, far below alpha, a quiet move would have to
// win material to matter, and the moves that can are searched anyway
// (captures, promotions, checks). Not when the table knows the node holds a
// lower bound, nor with passed pawns on the board, whose advance is quiet.
void prepare_futility(Node &node, const TTResult &tt, MoveLoop &loop) {
    if ((tt.flags & TT_LOWER) || node.m == NULL_MOVE || node.inCheck ||
        node.n > kFutilityMaxDepth ||
        side_units(node.record.material, node.side ^ 1) <= kFutilityEnemyUnits)
        return;
    loop.futileBase = node.static_score();
    loop.futile = loop.futileBase < node.alpha - kFutilityMargins[futility_margin_index(node.n)] &&
                  !last_evaluation_has_passed_pawns(node.t.evalMemory);
}

// A quiet move the futility rule skips, not the hash move and no check.
bool is_futile_move(const Position &pos, const MoveLoop &loop, std::uint32_t x, Move hashMove) {
    const Move move = x & MOVE_COMPARE;
    return loop.futile && move != hashMove && !(x & MOVE_TACTICAL) && !move_gives_check(pos, move);
}

// A skipped move stands for the static score plus a margin, but only once
// the side is known to have a legal move, so a stalemate at the horizon is
// not mistaken for a score.
void skip_futile_move(Position &pos, MoveLoop &loop, Move move) {
    if (!loop.legalMoveFound) {
        make_move(pos, move);
        const bool illegal = own_king_attacked(pos);
        unmake_move(pos);
        if (illegal)
            return;
        loop.legalMoveFound = true;
    }
    if (loop.futileBase + kFutileMoveGain > loop.best) {
        loop.best = loop.futileBase + kFutileMoveGain;
        loop.bestMove = 0;
    }
}

// Late-move pruning: past late_move_count, and at the same nodes any quiet
// move whose piece loses the exchange on its new square, a quiet move is
// skipped unless it is the hash move, a killer or a check.
bool is_late_prunable(const Node &node, const MoveLoop &loop, std::uint32_t x, Move hashMove) {
    const Move move = x & MOVE_COMPARE;
    return loop.lateMoveCount != 0 && loop.movesSearched > 0 && move != hashMove &&
           !(x & MOVE_TACTICAL) && !is_killer(node.t, x, node.sp) &&
           (loop.movesSearched >= loop.lateMoveCount ||
            see(node.pos, move_from(move), move_to(move)) < 0) &&
           !move_gives_check(node.pos, move);
}

// The first move: searched with the node's whole window, extended when the
// table says it was before or when the singular test finds it alone.
int search_first_move(Node &node, MoveLoop &loop, MovePicker &picker, std::uint32_t x,
                      const TTResult &tt, int &ext) {
    if (node.pos.searchPly >= kSingularMinPly) {
        if (tt.flags & TT_EXTENDED)
            ext = std::min(kSingularExtension, node.depth - node.n - 1);
        else if ((tt.flags & TT_LOWER) &&
                 (node.n > kSingularMinDepth ||
                  (node.n > kSingularMinDepthPv && node.beta != node.alpha + 1)))
            ext = singular_extension(node.t, picker, x, node.alpha, node.depth, node.n);
    }
    const int score = -alpha_beta(node.t, -node.beta, -node.alpha, node.n + ext);
    loop.first = false;
    return score;
}

// The other moves: a null window proves them no better than alpha, cheaper
// than a full one. A late quiet move is tried at a reduced depth first; a
// move that beats alpha there is searched again at full depth, and on the
// principal variation with the whole window.
int search_later_move(Node &node, const MoveLoop &loop, std::uint32_t x) {
    int reduction = 0;
    if (loop.movesSearched > kReducedFromMove && node.n >= kReductionMinDepth && !node.inCheck &&
        !(x & MOVE_TACTICAL) && current_record(node.pos).checkers == 0 &&
        !is_killer(node.t, x, node.sp))
        reduction = late_move_reduction(node.n, loop.movesSearched, node.wideWindow,
                                        history_counter(node.t, x) == 0);
    const int alpha = node.alpha, beta = node.beta;
    int score = -alpha_beta(node.t, -alpha - 1, -alpha, node.n - reduction);
    if (reduction > 0 && score > alpha)
        score = -alpha_beta(node.t, -alpha - 1, -alpha, node.n);
    if (score > alpha && beta != alpha + 1) {
        score = -alpha_beta(node.t, -beta, -alpha, node.n);
        if (score <= alpha)
            ++node.t.falseFailHighs;
    }
    return score;
}

// The move just made, searched as its place in the list asks. A
// repetition scores a draw without a search.
int search_move(Node &node, MoveLoop &loop, MovePicker &picker, std::uint32_t x, const TTResult &tt,
                int &ext) {
    if (is_repetition(node.pos)) {
        if (node.sp + 1 < kPvSize)
            node.t.pv[node.sp + 1][node.sp + 1] = 0;
        return 0;
    }
    if (loop.first)
        return search_first_move(node, loop, picker, x, tt, ext);
    return search_later_move(node, loop, x);
}

// The depth-step fitting tools see the features of every child whose depth
// step ran the model, and whether its move raised alpha.
void sample_child(const Node &node, int score) {
    const DepthStepTrace &trace = node.t.depthStepTrace;
    const std::size_t child = depth_step_trace_slot(node.sp + 1);
    if (trace.modelRan[child])
        searchHooks.depthStepSampler(trace.features[child], node.depth, score > node.alpha,
                                     node.beta == node.alpha + 1);
}

// A move reached beta: the killers, the history and the counter move
// remember it, the quiet moves tried before it lose history, and the table
// keeps a lower bound.
int cutoff(const Node &node, MoveLoop &loop, std::uint32_t x, int score, int ext) {
    record_cutoff(node.t, x, node.depth, node.sp);
    if (!(x & MOVE_TACTICAL)) {
        record_quiet_failures(node.t, loop.triedQuiets.data(), loop.triedQuietCount, node.depth);
        record_counter_move(node.t, x);
    }
    tt_store(node.t, std::max(score - kCutoffStoreMargin, node.beta), node.n,
             TT_LOWER | (ext > 0 ? TT_EXTENDED : 0), x);
    return score;
}

// After the last move: mate or stalemate when nothing was searched or
// skipped, else the table keeps an exact score when alpha was raised and
// the entry's alpha as an upper bound when not.
int finish_node(const Node &node, const MoveLoop &loop) {
    if (loop.best == node.sp - MATE_SCORE) {
        if (node.inCheck) {
            pv_set_row(node.t, PV_MATE);
            return loop.best;
        }
        pv_set_row(node.t, PV_STALEMATE);
        return 0;
    }
    const std::uint32_t extFlag = loop.bestExt > 0 ? TT_EXTENDED : 0;
    if (node.alpha > loop.alphaAtLoop)
        tt_store(node.t, loop.best, node.n, TT_EXACT | extFlag, loop.bestMove);
    else
        tt_store(node.t, loop.alphaAtLoop, node.n, TT_UPPER | extFlag, loop.bestMove);
    return loop.best;
}

// The moves in the order the picker gives them (hash move, captures,
// killers and the counter move, quiet moves), each pruned, reduced or
// extended as its kind and place ask, until one reaches beta.
int search_moves(Node &node, const TTResult &tt, Move hashMove) {
    MoveLoop loop;
    loop.alphaAtLoop = node.alpha;
    loop.best = node.sp - MATE_SCORE;
    SearchThread &t = node.t;
    Position &pos = node.pos;
    pv_clear_row(t);
    reset_next_killer_counts(t, node.sp);
    prepare_futility(node, tt, loop);
    if (!node.wideWindow && !node.inCheck && node.sp != 0 && node.n < kLateMovePruningDepth)
        loop.lateMoveCount = late_move_count(node.n);

    MovePicker picker(t, hashMove, node.depth, node.alpha);
    for (std::uint32_t x = picker.next(); x != 0; x = picker.next()) {
        const Move move = x & MOVE_COMPARE;
        if (is_futile_move(pos, loop, x, hashMove)) {
            skip_futile_move(pos, loop, move);
            continue;
        }
        if (is_late_prunable(node, loop, x, hashMove))
            continue;
        make_move(pos, move);
        if (own_king_attacked(pos)) {
            unmake_move(pos);
            continue;
        }
        loop.legalMoveFound = true;
        ++loop.movesSearched;
        if (searchHooks.depthStepSampler)
            t.depthStepTrace.modelRan[depth_step_trace_slot(node.sp + 1)] = false;
        int ext = 0;
        const int score = search_move(node, loop, picker, x, tt, ext);
        unmake_move(pos);
        if (searchState.abortSearch)
            return 0;
        if (searchHooks.depthStepSampler)
            sample_child(node, score);

        if (score > loop.best) {
            if (score > node.alpha) {
                if (node.wideWindow)
                    pv_take_child(t, move);
                if (score >= node.beta)
                    return cutoff(node, loop, x, score, ext);
                node.alpha = score;
            }
            loop.best = score;
            loop.bestMove = x;
            loop.bestExt = ext;
        }
        if (!(x & MOVE_TACTICAL) && loop.triedQuietCount < kMaxTriedQuiets)
            loop.triedQuiets[static_cast<std::size_t>(loop.triedQuietCount++)] = x;
    }
    return finish_node(node, loop);
}

}  // namespace

bool move_gives_check(const Position &pos, unsigned move) {
    const PlyRecord &record = current_record(pos);
    const int mover = static_cast<int>(record.sideToMove);
    const Square king = king_square(pos, mover ^ 1);
    const Square a = move_from(move), b = move_to(move);
    const PieceType type = pos.board[a] & SQ_TYPE;
    const int df = std::abs(file_of(b) - file_of(king)), dr = rank_of(king) - rank_of(b);
    switch (type) {
    case PAWN:
        if (df == 1 && dr == (mover == WHITE ? 1 : -1))
            return true;
        break;
    case KNIGHT:
        if ((df == 1 && std::abs(dr) == 2) || (df == 2 && std::abs(dr) == 1))
            return true;
        break;
    case KING:
        if (std::max(df, std::abs(dr)) <= 1)
            return true;
        break;
    default: {
        int step = lineStep[b][king];
        bool usable = step != 0 && (type == QUEEN || (type == ROOK) == !is_diagonal_step(step));
        if (usable && clear_path(pos, b, king))
            return true;
        break;
    }
    }
    // Discovered check: a slider behind the piece on the line to the king.
    const int step = lineStep[a][king];
    if (step == 0 || !clear_path(pos, a, king))
        return false;
    const int along = lineStep[a][b];
    if (along == step || along == -step)
        return false;
    const uint32_t sliders =
        record.attacks[a] & side_half(mover) & (pos.orthoSliders | pos.diagSliders);
    for (uint32_t set = sliders; set; set &= set - 1) {
        Square sq = Square(pos.pieceSquare[std::countr_zero(set)]);
        if (lineStep[a][sq] == -step)
            return true;
    }
    return false;
}

void make_null_move(Position &pos) {
    PlyRecord &record = current_record(pos);
    record.savedEpSquare = record.epSquare;
    record.savedMove = record.move;
    record.savedCaptured = record.captured;
    record.savedTtEntry = record.ttEntry;
    record.savedProbeResult = record.probeResult;
    record.epSquare = 0;
    record.captured = 0;
    record.move = NULL_MOVE;
    record.sideToMove ^= 1;
    if (is_exact_result(record.probeResult))
        record.probeResult += kUnverifiedOffset;
    ++pos.searchPly;
    record.hashKey ^= SIDE_TO_MOVE_KEY;
}

void unmake_null_move(Position &pos) {
    PlyRecord &record = current_record(pos);
    record.hashKey ^= SIDE_TO_MOVE_KEY;
    --pos.searchPly;
    record.sideToMove ^= 1;
    record.epSquare = record.savedEpSquare;
    record.move = record.savedMove;
    record.captured = record.savedCaptured;
    record.ttEntry = record.savedTtEntry;
    record.probeResult = record.savedProbeResult;
}

int alpha_beta(SearchThread &t, int alpha, int beta, int depth) {
    if (searchState.abortSearch)
        return 0;
    Position &pos = t.position;
    const int sp = pos.searchPly;
    const bool wideWindow = beta != alpha + 1;

    // The depth step turns the parent's depth into this node's. The
    // horizon, and the ends of the fixed tables, go to the quiescence
    // search (which only evaluates at those ends).
    if (at_search_frontier(pos))
        return enter_quiescence(t, alpha, beta);
    const int nStep = next_depth(t, depth, t.rootBestScore);
    if (nStep <= -ONE_PLY)
        return enter_quiescence(t, alpha, beta);

    // A mate found closer to the root than this node already beats anything
    // the node could score.
    if (alpha > MATE_SCORE - sp)
        return alpha;
    if (!count_node(t, sp))
        return 0;

    PlyRecord &record = current_record(pos);
    Node node{t,
              pos,
              record,
              alpha,
              beta,
              depth,
              nStep,
              nStep,
              sp,
              static_cast<int>(record.sideToMove),
              record.checkers != 0,
              wideWindow,
              record.move};
    if (const std::optional<int> score = endgame_bounds(node))
        return *score;
    const TTResult tt = tt_probe(t);
    const Move hashMove = tt.move == NULL_MOVE ? 0 : tt.move;
    if (const std::optional<int> score = table_cut(node, tt, hashMove))
        return *score;
    if (const std::optional<int> score = static_cut(node))
        return *score;
    if (const std::optional<int> score = razor(node))
        return *score;
    if (const std::optional<int> score = null_move(node))
        return *score;
    return search_moves(node, tt, hashMove);
}

#include "search/alpha_beta.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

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
#include "search/see.h"
#include "search/transposition_table.h"

namespace {

constexpr int kCheckInterval = 500;
constexpr int kChecksPerPoll = 10;
// Quiet moves near the horizon are skipped when the static score lies this
// far below alpha: at the horizon, one ply and two plies before it.
constexpr std::array<int, 3> kFutilityMargins = {200, 300, 450};

// Close to the horizon, off the principal variation, a node whose static
// score stands this far above beta per ply left is taken to hold beta.
constexpr int kStaticCutMarginPerPly = 100;
constexpr int kStaticCutMaxDepth = 3 * ONE_PLY;

// Below alpha by this much per ply left, up to two plies before the
// horizon, a node is handed to the quiescence search.
constexpr int kRazorMargin = 200;
constexpr int kRazorMaxDepth = 2 * ONE_PLY;

int futility_margin_index(int depth) {
    return depth <= 0 ? 0 : std::min((depth + ONE_PLY - 1) / ONE_PLY, 2);
}

// Late quiet moves are searched first at a reduced depth: in a well-ordered
// list a move that comes after the hash move, the captures and the killers
// rarely beats alpha, and when it does it is searched again at full depth.
constexpr int kReducedFromMove = 3;  // moves searched before reductions start
constexpr int kReductionMinDepth = 2 * ONE_PLY;
// A quiet move with no history left (it never refuted a move here, or
// failed at least as often as it did) is reduced half a ply more.
constexpr int kNoHistoryReduction = ONE_PLY / 2;

// The null move's child is searched this much shallower than a normal
// move's, plus a sixth of the remaining depth.
constexpr int kNullMoveExtraReduction = ONE_PLY;
constexpr int kNullMoveDepthShare = 6;

// Close to the horizon, off the principal variation, quiet moves late in
// the list are not searched at all once this many moves have been: with
// good ordering they almost never change the result.
constexpr int kLateMovePruningDepth = 3 * ONE_PLY;

// Quiet moves remembered per node for the history penalty at a cutoff.
constexpr int kMaxTriedQuiets = 64;

int late_move_count(int depth) {
    const int plies = std::max(depth, 0) / ONE_PLY + 1;
    return 3 + plies * plies;
}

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
bool clear_path(Square from, Square target) {
    int step = lineStep[from][target];
    if (step == 0)
        return false;
    for (Square sq = from + step; sq != target; sq += step)
        if (position.board[sq] & SQ_OCCUPIED)
            return false;
    return true;
}

bool is_diagonal_step(int step) { return step == 7 || step == -7 || step == 9 || step == -9; }

// Clock, limits and input, every 501 nodes. Returns false when the search
// has to stop.
bool check_clock_and_input() {
    SearchState &s = searchState;
    s.nextCheckNodes = s.nodeCount + kCheckInterval;
    // A node limit is met at the first node past it rather than up to a
    // whole interval later, so that "so many nodes" means just that.
    const std::uint64_t nodeLimit = searchLimits.maxNodes;
    if (nodeLimit != 0 && s.nodeCount < nodeLimit && nodeLimit < s.nextCheckNodes)
        s.nextCheckNodes = nodeLimit;
    if (s.pollCounter >= kChecksPerPoll) {
        s.pollCounter = 0;
        if (searchInputPoll && !searchInputPoll())
            return false;
    } else {
        ++s.pollCounter;
    }
    if (searchControl.engineMode == SearchMode::Play && s.firstIterationDone) {
        const SearchLimits &l = searchLimits;
        const double elapsed = l.nodeRate > 0.0 ? static_cast<double>(s.nodeCount) / l.nodeRate
                                                : wall_seconds() - s.searchStart;
        if (l.hardTime != 0.0 && elapsed > l.hardTime)
            return false;
        if (!s.rootFailLow && l.softTime != 0.0 && elapsed > l.softTime)
            return false;
        if (l.maxNodes != 0 && s.nodeCount > l.maxNodes)
            return false;
        if (l.maxIteration != 0 && s.iteration > l.maxIteration)
            return false;
    }
    return true;
}

void probe_for_node(const PlyRecord &record, int alpha, int beta, int depth) {
    const int sp = position.searchPly;
    const Move m = record.move;
    const bool tactical = m != NULL_MOVE && (m & MOVE_TACTICAL);
    const bool nullWindowLeaf = depth < 32 && beta == alpha + 1;
    if (record.probeResult == ZTV_NO_TABLE) {
        if (sp >= 1 && tactical)
            probeEndgame(sp >= 2 && nullWindowLeaf ? 1 : 0);
        return;
    }
    if (sp <= 1 || depth >= 96) {
        probeEndgame(0);
    } else if (m & (MOVE_CAPTURE | MOVE_EN_PASSANT)) {
        probeEndgame(nullWindowLeaf ? 1 : 0);
    } else if (m != NULL_MOVE && (m & MOVE_PROMOTION)) {
        bool underPromotion = move_promotion(m) != QUEEN;
        probeEndgame(nullWindowLeaf || underPromotion ? 1 : 0);
    }
}

// The singular-extension test of the first move x (already made): x is
// extended when no other move comes within 50 points of alpha at a much
// reduced depth. Returns the extension; x is made again afterwards.
int singular_extension(MovePicker &picker, std::uint32_t x, int alpha, int depth, int n) {
    int ext = 6;
    unmake_move();
    picker.complete_list();
    const Move xMove = x & MOVE_COMPARE;
    const int begin = list_begin(), end = list_end();
    for (int i = begin; i < end; ++i) {
        std::uint32_t &y = position.moveBuffer[i];
        if (y == 0 || (y & MOVE_COMPARE) == xMove)
            continue;
        make_move(y & MOVE_COMPARE);
        if (own_king_attacked()) {
            unmake_move();
            y = 0;
            continue;
        }
        if (is_repetition()) {
            unmake_move();
            if (alpha <= 0) {
                ext = 0;
                break;
            }
            continue;
        }
        int s = -alpha_beta(49 - alpha, 50 - alpha, n - 48);
        unmake_move();
        if (s > alpha - 50 || searchState.abortSearch) {
            ext = 0;
            break;
        }
    }
    ext = std::min(ext, depth - n - 1);
    make_move(xMove);
    return ext;
}

}  // namespace

bool move_gives_check(unsigned move) {
    const PlyRecord &record = current_record();
    const int mover = static_cast<int>(record.sideToMove);
    const Square king = king_square(mover ^ 1);
    const Square a = move_from(move), b = move_to(move);
    const PieceType type = position.board[a] & SQ_TYPE;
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
        if (usable && clear_path(b, king))
            return true;
        break;
    }
    }
    // Discovered check: a slider behind the piece on the line to the king.
    const int step = lineStep[a][king];
    if (step == 0 || !clear_path(a, king))
        return false;
    const int along = lineStep[a][b];
    if (along == step || along == -step)
        return false;
    const uint32_t sliders =
        record.attacks[a] & side_half(mover) & (position.orthoSliders | position.diagSliders);
    for (uint32_t set = sliders; set; set &= set - 1) {
        Square sq = Square(position.pieceSquare[std::countr_zero(set)]);
        if (lineStep[a][sq] == -step)
            return true;
    }
    return false;
}

void make_null_move() {
    PlyRecord &record = current_record();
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
    ++position.searchPly;
    record.hashKey ^= SIDE_TO_MOVE_KEY;
}

void unmake_null_move() {
    PlyRecord &record = current_record();
    record.hashKey ^= SIDE_TO_MOVE_KEY;
    --position.searchPly;
    record.sideToMove ^= 1;
    record.epSquare = record.savedEpSquare;
    record.move = record.savedMove;
    record.captured = record.savedCaptured;
    record.ttEntry = record.savedTtEntry;
    record.probeResult = record.savedProbeResult;
}

int alpha_beta(int alpha, int beta, int depth) {
    SearchState &state = searchState;
    if (state.abortSearch)
        return 0;
    PlyRecord &record = current_record();
    const int sp = position.searchPly;
    const bool wideWindow = beta != alpha + 1;

    // 1-2. Depth step; the horizon and the ends of the fixed tables go to
    // the quiescence search (which only evaluates at those ends).
    if (at_search_frontier()) {
        state.qsEntryPly = sp;
        return quiesce(alpha, beta);
    }
    const int nStep = next_depth(depth, state.rootBestScore);
    int n = nStep;
    if (n <= -ONE_PLY) {
        state.qsEntryPly = sp;
        return quiesce(alpha, beta);
    }

    // 3. Mate distance.
    if (alpha > MATE_SCORE - sp)
        return alpha;

    // 4. Node count, clock, limits and input.
    ++state.nodeCount;
    state.selDepth = std::max(state.selDepth, sp);
    if (state.nodeCount > state.nextCheckNodes && !check_clock_and_input()) {
        state.abortSearch = true;
        return 0;
    }

    const int side = static_cast<int>(record.sideToMove);
    const bool inCheck = record.checkers != 0;
    const Move m = record.move;

    // 5. Endgame databases: a known result bounds the window.
    probe_for_node(record, alpha, beta, depth);
    const int v = record.probeResult;
    if (is_exact_result(v)) {
        if (v == ZTV_DRAW) {
            if (alpha >= kTableDrawBand)
                return kTableDrawBand;
            if (alpha < -kTableDrawBand)
                alpha = -kTableDrawBand;
            if (beta > kTableDrawBand)
                beta = kTableDrawBand;
            else if (beta <= -kTableDrawBand)
                return -kTableDrawBand;
        } else if (v == side) {
            if (alpha >= -kTableWinBound)
                return -kTableWinBound;
            if (beta > -kTableWinBound + 1)
                beta = -kTableWinBound + 1;
        } else {
            if (beta <= kTableWinBound)
                return kTableWinBound;
            if (alpha < kTableWinBound - 1)
                alpha = kTableWinBound - 1;
            if (!is_exact_result(position.plyStack[0].probeResult) && n <= 64) {
                int s = evaluate(record, alpha, beta);
                if (s >= beta)
                    return s;
            }
        }
        const int parentResult = position.plyStack[std::max(position.ply - 1, 0)].probeResult;
        if (sp >= 1 && parentResult != v) {
            n = v == ZTV_DRAW ? n / 2 - 48 : n - ONE_PLY;
            if (is_exact_result(parentResult))
                n = n / 2 - 96;
            if (n <= -ONE_PLY) {
                state.qsEntryPly = sp;
                return quiesce(alpha, beta);
            }
        }
    }

    // 6. Transposition table.
    const TTResult tt = tt_probe();
    const Move hashMove = tt.move == NULL_MOVE ? 0 : tt.move;
    if (tt.depth >= n) {
        const int w = is_unverified_result(v) ? v - kUnverifiedOffset : v;
        bool contradicts = false;
        if (is_exact_result(w)) {
            if (w == side)
                contradicts = tt.score >= -kTableWinBound;
            else if (w == ZTV_DRAW)
                contradicts = tt.score >= kTableDrawBand || tt.score <= -kTableDrawBand;
            else
                contradicts = tt.score <= kTableWinBound;
        }
        if (!contradicts) {
            if (tt.score >= beta && (tt.flags & TT_LOWER)) {
                pv_set_row(hashMove ? hashMove : PV_TABLE_CUTOFF, hashMove ? PV_TABLE_CUTOFF : 0);
                return tt.score;
            }
            if ((tt.flags & TT_EXACT) == TT_EXACT &&
                (tt.flags & TT_AGE) == transpositionTable.age) {
                pv_set_row(hashMove ? hashMove : PV_TABLE_CUTOFF, hashMove ? PV_TABLE_CUTOFF : 0);
                return tt.score;
            }
            if (tt.score <= alpha && (tt.flags & TT_UPPER)) {
                pv_set_row(PV_TABLE_CUTOFF);
                return tt.score;
            }
        }
    }

    // The static score, evaluated once when a rule below first asks.
    int staticScore = NO_SCORE;
    auto static_score = [&] {
        if (staticScore == NO_SCORE)
            staticScore = evaluate(record, alpha, beta);
        return staticScore;
    };

    // Static cut: far above beta with little depth left.
    if (sp != 0 && m != NULL_MOVE && !inCheck && !wideWindow && n <= kStaticCutMaxDepth &&
        beta < MATE_THRESHOLD && beta > -MATE_THRESHOLD) {
        if (static_score() - kStaticCutMarginPerPly * (std::max(n, 0) / ONE_PLY + 1) >= beta)
            return staticScore;
    }

    // Razoring: far below alpha with little depth left, only a capture or
    // a check could help, so the quiescence search decides.
    if (sp != 0 && m != NULL_MOVE && !inCheck && !wideWindow && n <= kRazorMaxDepth &&
        alpha > -MATE_THRESHOLD && alpha < MATE_THRESHOLD &&
        static_score() + kRazorMargin * (std::max(n, 0) / ONE_PLY + 1) < alpha) {
        state.qsEntryPly = sp;
        const int q = quiesce(alpha, alpha + 1);
        if (q <= alpha)
            return q;
    }

    // 7. Null move: played in place on this record. Only worth a try when
    // the side to move already stands at or above beta; deeper trees skip
    // more of the null move's subtree.
    if (sp != 0 && m != NULL_MOVE && !inCheck && side_units(record.material, side) > 5 &&
        !wideWindow && static_score() >= beta) {
        make_null_move();
        const int nullDepth = n - kNullMoveExtraReduction - n / kNullMoveDepthShare;
        int nullScore = is_repetition() ? -MATE_SCORE : -alpha_beta(-beta, 1 - beta, nullDepth);

        unmake_null_move();
        if (state.abortSearch)
            return 0;

        if (nullScore >= beta) {
            pv_set_row(NULL_MOVE);
            tt_store(beta, n, TT_LOWER, NULL_MOVE);
            return nullScore;
        }
        if (nullScore < -MATE_THRESHOLD)
            n = std::max(n, std::min(nStep + 4, depth - 2));  // a mate threat: look deeper
    }

    // 8. Move loop preparation.
    const int alphaAtLoop = alpha;
    int best = sp - MATE_SCORE;
    std::uint32_t bestMove = 0;
    int bestExt = 0;
    bool first = true;
    pv_clear_row();
    reset_next_killer_counts(sp);

    // 9. Futility: far below alpha at the horizon, quiet moves are skipped.
    bool futile = false;
    int futileBase = 0;
    if (!(tt.flags & TT_LOWER) && m != NULL_MOVE && !inCheck && n <= 2 * ONE_PLY &&
        side_units(record.material, side ^ 1) > 5) {
        futileBase = static_score();
        futile = n <= 2 * ONE_PLY &&
                 futileBase < alpha - kFutilityMargins[futility_margin_index(n)] &&
                 !last_evaluation_has_passed_pawns();
    }
    bool legalMoveFound = false;
    int movesSearched = 0;
    std::array<std::uint32_t, kMaxTriedQuiets> triedQuiets;
    int triedQuietCount = 0;
    const int lateMoveCount =
        !wideWindow && !inCheck && sp != 0 && n < kLateMovePruningDepth ? late_move_count(n) : 0;

    // 10. The moves in order.
    MovePicker picker(hashMove, depth, alpha);
    for (std::uint32_t x = picker.next(); x != 0; x = picker.next()) {
        const Move move = x & MOVE_COMPARE;
        if (futile && move != hashMove && !(x & MOVE_TACTICAL) && !move_gives_check(move)) {
            // A skipped move counts only when the side has a legal move,
            // so a stalemate at the horizon is not mistaken for a score.
            if (!legalMoveFound) {
                make_move(move);
                bool illegal = own_king_attacked();
                unmake_move();
                if (illegal)
                    continue;
                legalMoveFound = true;
            }
            if (futileBase + 128 > best) {
                best = futileBase + 128;
                bestMove = 0;
            }
            continue;
        }

        // Late-move pruning: past late_move_count, and at the same nodes any
        // quiet move whose piece loses the exchange on its new square, a
        // quiet move is skipped unless it is the hash move, a killer or a
        // check.
        if (lateMoveCount != 0 && movesSearched > 0 && move != hashMove && !(x & MOVE_TACTICAL) &&
            !is_killer(x, sp) &&
            (movesSearched >= lateMoveCount || see(move_from(move), move_to(move)) < 0) &&
            !move_gives_check(move))
            continue;

        make_move(move);
        if (own_king_attacked()) {
            unmake_move();
            continue;
        }
        legalMoveFound = true;
        ++movesSearched;
        if (depthStepSampler)
            depthStepTrace.modelRan[static_cast<std::size_t>(sp + 1) & 127] = false;
        int ext = 0;
        int score;
        if (is_repetition()) {
            score = 0;
            if (sp + 1 < kPvSize)
                pv[sp + 1][sp + 1] = 0;
        } else if (first) {
            if (position.searchPly >= 3) {
                if (tt.flags & TT_EXTENDED)
                    ext = std::min(6, depth - n - 1);
                else if ((tt.flags & TT_LOWER) && (n > 80 || (n > 48 && beta != alpha + 1)))
                    ext = singular_extension(picker, x, alpha, depth, n);
            }
            score = -alpha_beta(-beta, -alpha, n + ext);
            first = false;
        } else {
            int reduction = 0;
            if (movesSearched > kReducedFromMove && n >= kReductionMinDepth && !inCheck &&
                !(x & MOVE_TACTICAL) && current_record().checkers == 0 && !is_killer(x, sp))
                reduction =
                    late_move_reduction(n, movesSearched, wideWindow, history[x & 4095] == 0);
            score = -alpha_beta(-alpha - 1, -alpha, n - reduction);
            if (reduction > 0 && score > alpha)
                score = -alpha_beta(-alpha - 1, -alpha, n);
            if (score > alpha && beta != alpha + 1) {
                score = -alpha_beta(-beta, -alpha, n);
                if (score <= alpha)
                    ++state.falseFailHighs;
            }
        }
        unmake_move();
        if (state.abortSearch)
            return 0;
        if (depthStepSampler) {
            const std::size_t child = static_cast<std::size_t>(sp + 1) & 127;
            if (depthStepTrace.modelRan[child])
                depthStepSampler(depthStepTrace.features[child], depth, score > alpha,
                                 beta == alpha + 1);
        }

        if (score > best) {
            if (score > alpha) {
                if (wideWindow)
                    pv_take_child(move);
                if (score >= beta) {
                    // 11. Cutoff.
                    record_cutoff(x, depth, sp);
                    if (!(x & MOVE_TACTICAL)) {
                        record_quiet_failures(triedQuiets.data(), triedQuietCount, depth);
                        record_counter_move(x);
                    }
                    tt_store(std::max(score - 125, beta), n, TT_LOWER | (ext > 0 ? TT_EXTENDED : 0),
                             x);
                    return score;
                }
                alpha = score;
            }
            best = score;
            bestMove = x;
            bestExt = ext;
        }
        if (!(x & MOVE_TACTICAL) && triedQuietCount < kMaxTriedQuiets)
            triedQuiets[static_cast<std::size_t>(triedQuietCount++)] = x;
    }

    // 12. After the last move.
    if (best == sp - MATE_SCORE) {
        if (inCheck) {
            pv_set_row(PV_MATE);
            return best;
        }
        pv_set_row(PV_STALEMATE);
        return 0;
    }
    const std::uint32_t extFlag = bestExt > 0 ? TT_EXTENDED : 0;
    if (alpha > alphaAtLoop)
        tt_store(best, n, TT_EXACT | extFlag, bestMove);
    else
        tt_store(alphaAtLoop, n, TT_UPPER | extFlag, bestMove);
    return best;
}

#include "eval/evaluate.h"

#include <array>
#include <bit>

#include "board/endgame_probe.h"
#include "board/setup.h"
#include "core/output.h"
#include "eval/endgame_knowledge.h"
#include "eval/eval_internal.h"
#include "eval/eval_tables.h"
#include "eval/eval_weights.h"
#include "eval/passed_pawns.h"
#include "eval/score_bounds.h"

using namespace eval_detail;
using namespace eval_tables;

EvalMemory evalMemory;

void reset_last_positional() { evalMemory.lastPositional = 0; }

namespace {

void report_bad_result(EvalMemory &memory, const PlyRecord &rec) {
    auto &reported = memory.reportedBadResults;
    HashKey &slot = reported[rec.hashKey & (reported.size() - 1)];
    if (slot == rec.hashKey)
        return;
    slot = rec.hashKey;
    log_line("bad result from ztv");
}

int damped(int s, int32_t &damping) {
    // dampingScale[0] is 255, so an undamped score must bypass the table to stay exact. A damping
    // of 16 turns a score of 200 into 128 * 200 >> 8 = 100.
    if (damping <= 0)
        return s;
    if (damping > 64)
        damping = 64;
    return shrink(dampingScale[damping] * s, 8);
}

// Bounds the score by the database result of the position (the result +3
// marks an unverified one and counts the same), else applies the draw
// dampings.
int final_scaling(EvalContext &ctx, EvalMemory &memory, int s) {
    const PlyRecord &rec = ctx.rec;
    int r = rec.probeResult;
    if (r == ZTV_NO_TABLE)
        return s > 0 ? damped(s, ctx.damping[WHITE]) : damped(s, ctx.damping[BLACK]);
    if (!is_exact_result(r) && !is_unverified_result(r)) {
        report_bad_result(memory, rec);
        return s;
    }
    if (is_unverified_result(r))
        r -= kUnverifiedOffset;
    int root = ctx.pos.plyStack[0].probeResult;
    if (is_unverified_result(root))
        root -= kUnverifiedOffset;
    if (r == ZTV_DRAW) {
        s = shrink(s, 3);
        const int sign = s < 0 ? -1 : 1;
        int m = s * sign;
        if (m > 15) {
            m = ((m - 15) >> 2) + 15;
            if (m > 25) {
                m = ((m - 25) >> 2) + 25;
                if (m > kTableDrawBand)
                    m = kTableDrawBand;
            }
        }
        return m * sign;
    }
    // A win for the side `r` names; worked out as a White win.
    int m = r == ZTV_WHITE_WINS ? s : -s;
    m += root == r ? 300 : 50;
    if (m < 350)
        m = 350 - ((350 - m) >> 1);
    if (m < 300)
        m = 300 - ((300 - m) >> 1);
    if (m < 250)
        m = 250 - ((250 - m) >> 2);
    if (m < kTableWinBound)
        m = kTableWinBound;
    return r == ZTV_WHITE_WINS ? m : -m;
}

bool queen_checked_last(const Position &pos, int side, int ply) {
    // The latest position with the other side to move: the current one, or
    // the one before it.
    const PlyRecord &now = pos.plyStack[ply];
    const uint32_t queens = pieces_of(pos, side, QUEEN);
    if (int(now.sideToMove) != side)
        return (now.checkers & queens) != 0;
    if (ply == 0)
        return false;
    return (pos.plyStack[ply - 1].checkers & queens) != 0;
}

// With a queen left, a side that is behind keeps chances of perpetual check.
int perpetual_check(const EvalContext &ctx, int score) {
    const Position &pos = ctx.pos;
    const int ply = int(&ctx.rec - pos.plyStack.data());
    const bool onStack = ply >= 0 && ply < PLY_STACK_SIZE;
    for (int side = 0; side < 2; ++side) {
        const bool behind = side ? score > 10 : score < -10;
        if (!behind || !pieces_of(pos, side, QUEEN))
            continue;
        if (ctx.totalUnits < 25)
            score -= shrink(score, 3);
        for (uint32_t set = pieces_of(pos, side, QUEEN); set; set &= set - 1) {
            const Square q = Square(pos.pieceSquare[std::countr_zero(set)]);
            if (distance(q, ctx.king[side ^ 1]) <= 2 && onStack &&
                queen_checked_last(pos, side, ply))
                score -= shrink(score, 2);
        }
    }
    return score;
}

template <bool Breakdown>
int evaluate_impl(const Position &pos, EvalMemory &memory, const PlyRecord &rec, int alpha,
                  int beta, EvalBreakdown *out) {
    const PawnEntry &entry = pawn_entry(memory.pawnHash, pos, rec);
    memory.lastEntry = &entry;

    EvalContext ctx{pos,
                    rec,
                    entry,
                    int(rec.sideToMove),
                    {white_units(rec.material), black_units(rec.material)},
                    0,
                    {},
                    {},
                    {0, 0}};
    ctx.totalUnits = ctx.units[0] + ctx.units[1];
    ctx.pawnSquares[0] = squares_of(ctx.pos, pieces_of(ctx.pos, 0, PAWN));
    ctx.pawnSquares[1] = squares_of(ctx.pos, pieces_of(ctx.pos, 1, PAWN));
    ctx.king[0] = king_square(pos, 0);
    ctx.king[1] = king_square(pos, 1);

    const int material = material_score(rec.material);
    int score = material + entry.pawnScore;
    const int scaled = shrink((entry.pawnFactor - ctx.totalUnits) * score, 8);
    score += scaled;

    const int endgame = ctx.totalUnits <= 18 ? endgameBlock(ctx) : 0;
    score += endgame;
    int kingSafety = king_safety(ctx);
    score += kingSafety;
    int passed = passedPawnBlock(ctx);
    score += passed;
    int pieces = trapped_bishops(ctx);
    score += pieces;
    const int beforePerpetual = score;
    score = perpetual_check(ctx, score);
    kingSafety += score - beforePerpetual;

    score += ctx.toMove ? -evalWeights.tempo : evalWeights.tempo;

    const int lazyPoint = score;
    if constexpr (!Breakdown) {
        int est = final_scaling(ctx, memory, score + shrink(memory.lastPositional, 1));
        int margin = entry.passed ? 115 : 95;
        if (ctx.toMove)
            est = -est;
        if (memory.lastPositional > 0) {
            if (ctx.toMove == 0 && est + margin < alpha)
                margin += 10;
            if (ctx.toMove == 1 && est - margin > beta)
                margin += 10;
        }
        if (est - margin > beta || est + margin < alpha)
            return est;
    }

    const int zone = king_zone(ctx);
    const int path = passed_pawn_path_control(ctx);
    const int terms = piece_terms(ctx) + hanging_pieces(ctx);
    const int reach = mobility(ctx);
    score += zone + path + terms + reach;
    kingSafety += zone;
    passed += path;
    pieces += terms;

    const int result = final_scaling(ctx, memory, score);
    memory.lastPositional = score - lazyPoint;
    const int fromSide = ctx.toMove ? -result : result;
    if constexpr (Breakdown) {
        *out = EvalBreakdown{material + scaled,
                             entry.pawnScore,
                             endgame,
                             kingSafety,
                             passed,
                             pieces,
                             reach,
                             score,
                             ctx.damping[WHITE],
                             ctx.damping[BLACK],
                             rec.probeResult,
                             result,
                             fromSide};
    }
    return fromSide;
}

}  // namespace

int evaluate(const Position &pos, EvalMemory &memory, const PlyRecord &rec, int alpha, int beta) {
    return evaluate_impl<false>(pos, memory, rec, alpha, beta, nullptr);
}

int evaluate_with_breakdown(const Position &pos, EvalMemory &memory, const PlyRecord &rec,
                            EvalBreakdown &out) {
    return evaluate_impl<true>(pos, memory, rec, NO_SCORE, MATE_SCORE, &out);
}

bool last_evaluation_has_passed_pawns(const EvalMemory &memory) {
    return memory.lastEntry && memory.lastEntry->passed != 0;
}

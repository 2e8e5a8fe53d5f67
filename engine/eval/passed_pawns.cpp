#include "eval/passed_pawns.h"

#include <bit>

#include "eval/eval_tables.h"
#include "eval/eval_weights.h"

using namespace eval_tables;

namespace eval_detail {

namespace {

// Squares of a side's passed pawns, visited from the side's own first rank
// forwards (a-file first on each rank), so both colours break ties alike.
int passer_squares(const EvalContext &ctx, int side, Square *out) {
    uint64_t relative = 0;
    for (uint32_t set = half(ctx.pawns.passed, side); set; set &= set - 1) {
        Square sq = Square(ctx.pos.pieceSquare[std::countr_zero(set)]);
        if (sq < NO_SQUARE)
            relative |= uint64_t(1) << (side ? sq ^ 56 : sq);
    }
    int n = 0;
    for (; relative; relative &= relative - 1) {
        Square rel = Square(std::countr_zero(relative));
        out[n++] = side ? rel ^ 56 : rel;
    }
    return n;
}

// The races are worked out in coordinates in which the runner's side
// promotes on the first rank; `flip` turns them into board squares.
struct Race {
    const EvalContext &ctx;
    // flip is 56 for White and 0 for Black, so a pawn's race rank is its distance to promotion. t
    // is 1 when the enemy moves first.
    int side, enemy, flip, t;
    Square kX, kY;  // kings, race coordinates

    Square board(Square s) const { return s ^ flip; }
    // Compares the enemy king's distance to the promotion square, less the tempo t, with the
    // pawn's ranks: a king 5 files away and on the move counts 4, too far for a pawn 3 ranks from
    // promotion.
    bool enemy_king_outside_square(Square p) const {
        const int ranks = rank_of(p);
        return rank_of(kY) - t > ranks || std::abs(file_of(kY) - file_of(p)) - t > ranks;
    }
    bool escorts(Square p) const {
        // A king one rank ahead of its pawn needs the opposition: with the enemy to move the kings
        // already face each other two ranks apart, with its own move it can still step into that.
        if (kX != p - 1 && kX != p + 1 && (kX == p - 7 || kX == p - 8 || kX == p - 9)) {
            if (t == 0 && (kY == kX - 15 || kY == kX - 17))
                return true;
            if (t == 1 && kY == kX - 16)
                return true;
        }
        return rank_of(kX) <= rank_of(p) - 2 && std::abs(file_of(kX) - file_of(p)) <= 1 &&
               distance(kX, p) <= distance(kY, p);
    }
};

// C1: the best runner of `side` (its square and moves to promotion), and
// the fastest passer that the enemy king cannot catch while the enemy still
// has pieces.
void find_runner(const EvalContext &ctx, int side, Square &runner, int &best, int &runnerMin) {
    const Position &pos = ctx.pos;
    const int enemy = side ^ 1;
    Race race{ctx, side, enemy, side ? 0 : 56, ctx.toMove == enemy ? 1 : 0, 0, 0};
    race.kX = race.board(ctx.king[side]);
    race.kY = race.board(ctx.king[enemy]);
    const Square kX = race.kX, kY = race.kY;
    const int t = race.t;
    const int enemyUnits = ctx.units[enemy];

    Square passers[16];
    const int count = passer_squares(ctx, side, passers);
    for (int i = 0; i < count; ++i)
        passers[i] = race.board(passers[i]);

    best = 7;
    runner = NO_SQUARE;
    runnerMin = 9;
    for (int i = 0; i < count; ++i) {
        const Square p = passers[i];
        const Square queening = Square(file_of(p));
        int d = rank_of(p);
        if (p > kY + 1 && std::abs(file_of(p) - file_of(kY)) == 1)
            d -= 1;
        if (d >= best)
            continue;
        if (file_of(kX) == file_of(p) && kX < p)
            d += 1;
        if (d >= best)
            continue;

        if (enemyUnits == 0) {
            const int D = distance(kY, queening);
            if (D - t > d) {
                runner = p, best = d;
                continue;
            }
            if (d <= 3) {
                const int f = file_of(p);
                if (f == 7 || f == 0) {
                    if (kX == (f == 7 ? 14 : 9)) {
                        runner = p, best = d;
                        continue;
                    }
                } else if (rank_of(kX) <= 3 &&
                           ((file_of(kY) < f && file_of(kX) >= f) ||
                            (file_of(kY) > f && file_of(kX) <= f)) &&
                           distance(kX, queening) - (1 - t) <= D) {
                    if (distance(p, kX) - (1 - t) <= distance(p, kY)) {
                        runner = p, best = d + (distance(kX, queening) > D ? 1 : 0);
                        continue;
                    }
                }
            }
            const bool rookPawn = file_of(p) == 0 || file_of(p) == 7;
            if (!ctx.pawnSquares[enemy] && !rookPawn && race.escorts(p)) {
                runner = p, best = d;
                continue;
            }
            for (int j = 0; j < count; ++j) {
                const Square q = passers[j];
                if (j == i || rank_of(q) > d)
                    continue;
                const int g = std::abs(file_of(q) - file_of(p));
                if (g > d || (g >= 4 && distance(q, queening) - t + distance(q, kY) >= d)) {
                    runner = p, best = d;
                    break;
                }
            }
            continue;
        }

        if (race.enemy_king_outside_square(p))
            runnerMin = std::min(runnerMin, d);

        if (enemyUnits == 5 && d <= 1) {
            const uint32_t enemyKing = 1u << (enemy ? 16 : 0);
            for (int j = 0; j < count && best > 2; ++j) {
                const Square q = passers[j];
                if (j == i || rank_of(q) > 2 || std::abs(file_of(q) - file_of(p)) != 1)
                    continue;
                // q covers p, or stands beside p on b2 watching a1.
                const bool covers = q == p + 7 || q == p + 9 || (q == 9 && (p == 8 || p == 10));
                if (!covers)
                    continue;
                if ((ctx.attackers(race.board(8 + file_of(q))) & enemyKing) ||
                    (ctx.attackers(race.board(8 + file_of(p))) & enemyKing))
                    continue;
                runner = p, best = 2;
            }
        } else if (enemyUnits == 3 && pieces_of(pos, enemy, BISHOP)) {
            const bool checked = ctx.rec.checkers != 0;
            if (d == 1 || (t == 0 && !checked && d == 2)) {
                const int bishopIndex = std::countr_zero(pieces_of(pos, enemy, BISHOP));
                const Square bishopBoard = Square(pos.pieceSquare[bishopIndex]);
                const Square b = race.board(bishopBoard);
                const Square front = queening + 8;  // the square before the promotion square
                auto diagonal = [](Square a, Square c) {
                    const int s = std::abs(lineStep[a][c]);
                    return s == 7 || s == 9;
                };
                const bool kingFree = (d == 1 && t == 0) ||
                                      (!diagonal(kX, front) &&
                                       !(diagonal(b, kX) && diagonal(b, kY) &&
                                         std::abs(lineStep[b][kX]) == std::abs(lineStep[b][kY])));
                if (is_dark(bishopBoard) != is_dark(race.board(queening)) && b != front &&
                    !(ctx.attackers(race.board(front)) & (1u << bishopIndex)) && kingFree &&
                    race.enemy_king_outside_square(p)) {
                    runner = p, best = d;
                }
            }
        }
    }
    if (runner != NO_SQUARE)
        runner = race.board(runner);
}

// Whether a pawn of `side` could step onto the empty square z next move.
bool pawn_can_reach(const Position &pos, int side, Square z) {
    const int back = -forward(side);
    const Square one = z + back;
    if (one < 0 || one > 63)
        return false;
    if (holds(pos, one, side, PAWN))
        return true;
    const Square two = one + back;
    return relative_rank(side, z) == 3 && !occupied(pos, one) && holds(pos, two, side, PAWN);
}

bool path_clear(const Position &pos, Square from, Square to, Square skip) {
    const int step = lineStep[from][to];
    if (!step)
        return false;
    for (Square s = from + step; s != to; s += step)
        if (s != skip && occupied(pos, s))
            return false;
    return true;
}

// C4: the bonus of one passed pawn that is not a runner, White's view.
int passer_bonus(EvalContext &ctx, int side, Square p) {
    const Position &pos = ctx.pos;
    const int enemy = side ^ 1;
    const Square f = p + forward(side);
    int v = holds_side(pos, f, enemy) ? 10 : 14;
    if (ctx.attacked_by(f, enemy) && !ctx.attacked_by(f, side))
        v -= 2;
    const uint32_t ownPawns = pieces_of(pos, side, PAWN);
    if ((ctx.attackers(p) & ownPawns) || (ctx.attackers(f) & ownPawns))
        v += p == (side ? 48 : 8) ? 15 : 10;
    const uint32_t rooks = ctx.attackers(p) & (pieces_of(pos, 0, ROOK) | pieces_of(pos, 1, ROOK));
    for (uint32_t set = rooks; set; set &= set - 1) {
        const int i = std::countr_zero(set);
        if (relative_rank(side, Square(pos.pieceSquare[i])) < relative_rank(side, p)) {
            v += (i < 16) == (side == 0) ? 8 : -6;
            break;
        }
    }
    if (relative_rank(side, p) == 6)
        ctx.damping[enemy] += 10;
    v += 8 + ((ctx.attackers(f) & pieces_of(pos, side, BISHOP)) ? 1 : 0) +
         distance(ctx.king[enemy], f) - distance(ctx.king[side], f) - ctx.units_half(enemy);
    if (v < 6) {
        v = v / 2 + 3;
        if (v < 0)
            v = 0;
    } else if (v > 25) {
        v = std::min(v / 2 + 13, 39);
    }
    const int bonus =
        evalWeights.passedPawn[clamp_index(v, 39)][clamp_index(7 - relative_rank(side, p), 7)];
    return side ? -bonus : bonus;
}

}  // namespace

int queeningRace(const EvalContext &ctx, Square runner, int d, Square other, int side) {
    const Position &pos = ctx.pos;
    const int enemy = side ^ 1;
    const Square kY = ctx.king[enemy], kX = ctx.king[side];
    const Square Q = Square(file_of(runner) + (side ? 0 : 56));
    const Square P = Square(file_of(other) + (side ? 56 : 0));
    const int win = runnerBonus[clamp_index(d, 7)];

    if (distance(kY, P) <= 2 ||
        (file_of(kY) == file_of(other) && distance(kY, P) <= distance(other, P)))
        return 15;

    if (lineStep[Q][kY] && path_clear(pos, Q, kY, runner))
        return win - 100;

    const bool rookPawn = file_of(runner) == 0 || file_of(runner) == 7;
    if (rookPawn) {
        const bool corners = (file_of(P) == 0 || file_of(P) == 7) && file_of(P) != file_of(Q);
        if (corners && path_clear(pos, Q, P, NO_SQUARE))
            return win - 100;
        if (file_of(Q) == file_of(P)) {
            bool empty = true;
            for (Square s = Square(file_of(Q)); s < 64; s += 8)
                if (s != P && s != runner && s != other && occupied(pos, s))
                    empty = false;
            if (empty)
                return win - 100;
        }
    }

    // Skewer: the enemy king stands between its new queen and a square from
    // which the runner's queen checks it.
    if (kX != P && lineStep[kX][P] == 0 && lineStepBeyond[P][kY] && path_clear(pos, P, kY, other)) {
        const int step = lineStep[P][kY];
        const uint32_t enemyKing = 1u << (enemy ? 16 : 0);
        for (Square z = kY; lineStepBeyond[P][z] == step;) {
            z += step;
            if (occupied(pos, z))
                break;
            if (z != Q && lineStep[Q][z] && path_clear(pos, Q, z, runner)) {
                const uint32_t a = ctx.attackers(z, enemy);
                if (!a || (a == enemyKing && ctx.attacked_by(z, side)))
                    return win - 150;
            }
            if ((emptySquareWord[z] & SQ_EDGE) != (emptySquareWord[kY] & SQ_EDGE))
                return 25;
            if (ctx.attacked_by(z, enemy) && pawn_can_reach(pos, enemy, z))
                return 25;
        }
    }
    return 25;
}

int passedPawnBlock(EvalContext &ctx) {
    Square runner[2] = {NO_SQUARE, NO_SQUARE};
    int best[2] = {7, 7}, runnerMin[2] = {9, 9};
    for (int side = 0; side < 2; ++side)
        if (half(ctx.pawns.passed, side) && ctx.units[side ^ 1] < 6)
            find_runner(ctx, side, runner[side], best[side], runnerMin[side]);

    int score = 0;
    Square removed = NO_SQUARE;
    const int s = ctx.toMove;
    if (runner[0] == NO_SQUARE && runner[1] == NO_SQUARE) {
        const PawnEntry &e = ctx.pawns;
        const int codeW = outside_passer_code(e, 0), codeB = outside_passer_code(e, 1);
        int W = evalWeights.outsidePasser[codeW][clamp_index(ctx.units_half(1), 10)];
        int B = evalWeights.outsidePasser[codeB][clamp_index(ctx.units_half(0), 10)];
        if (codeW != 0 || has_protected_passer(e, 1))
            B >>= 1;
        if (codeB != 0 || has_protected_passer(e, 0))
            W >>= 1;
        score += W - B;
    } else {
        int v = 0;
        const int dW = best[0], dB = best[1];
        if (runner[1] == NO_SQUARE) {
            v = runnerBonus[clamp_index(dW, 7)], removed = runner[0];
        } else if (runner[0] == NO_SQUARE) {
            v = -runnerBonus[clamp_index(dB, 7)], removed = runner[1];
        } else {
            const int e = dB - s - dW;
            if (e > 0) {
                v = runnerBonus[clamp_index(dW, 7)], removed = runner[0];
            } else if (e <= -2) {
                v = -runnerBonus[clamp_index(dB, 7)], removed = runner[1];
            } else if (e == 0) {
                if (ctx.units[1] == 0) {
                    v = queeningRace(ctx, runner[0], dW, runner[1], 0);
                    if (v > 500)
                        removed = runner[0];
                }
            } else if (ctx.units[0] == 0) {
                const int r = queeningRace(ctx, runner[1], dB, runner[0], 1);
                v = -r;
                if (r > 500)
                    removed = runner[1];
            }
        }
        // A runner is worth less while the other side has a pawn its king
        // cannot catch either.
        if ((v > 50 && runnerMin[1] <= dW) || (v < -50 && runnerMin[0] <= dB))
            v = shrink(v, 1);
        score += v;
    }

    for (int side = 0; side < 2; ++side) {
        for (uint32_t set = half(ctx.pawns.passed, side); set; set &= set - 1) {
            const Square p = Square(ctx.pos.pieceSquare[std::countr_zero(set)]);
            if (p >= NO_SQUARE || p == removed)
                continue;
            score += passer_bonus(ctx, side, p);
        }
    }
    return score;
}

// How well each side controls the squares its passed pawns must cross.
int passed_pawn_path_control(const EvalContext &ctx) {
    const Position &pos = ctx.pos;
    int score = 0;
    for (int side = 0; side < 2; ++side) {
        const int enemy = side ^ 1;
        for (uint32_t set = half(ctx.pawns.passed, side); set; set &= set - 1) {
            const Square p = Square(pos.pieceSquare[std::countr_zero(set)]);
            if (p >= NO_SQUARE)
                continue;
            int cost = 0;
            uint32_t all = 0;
            for (Square s = p; s >= 0 && s < 64; s += forward(side)) {
                const uint32_t a = ctx.attackers(s);
                all |= a;
                const int enemyCount = bit_count(a & side_half(enemy));
                if (!enemyCount)
                    continue;
                cost += enemyCount == 1 ? 1 : 2;
                if (!(a & side_half(side)))
                    cost += 1;
            }
            int diff = bit_count(all & side_half(enemy)) - bit_count(all & side_half(side));
            cost += diff;
            if (cost != 0 && !(all & side_half(side)))
                cost += 1;
            const bool advanced = relative_rank(side, p) >= 4;
            if (advanced)
                cost *= 2;
            int gain = -cost;
            const Square front = p + forward(side);
            if (advanced && !holds(pos, front, side, ROOK)) {
                uint32_t rooks = 0;
                if (file_of(p) > 0)
                    rooks |= ctx.attackers(front - 1) & pieces_of(pos, side, ROOK);
                if (file_of(p) < 7)
                    rooks |= ctx.attackers(front + 1) & pieces_of(pos, side, ROOK);
                gain += evalWeights.passerPathRook * bit_count(rooks);
            }
            score += side ? -gain : gain;
        }
    }
    return score;
}

}  // namespace eval_detail

#include "search/quiescence.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "base/bits.h"
#include "board/endgame_probe.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/checking_moves.h"
#include "search/move_ordering.h"
#include "search/repetition.h"
#include "search/search_state.h"
#include "search/search_thread.h"

namespace {

// Scores that a pruned move may stand for: never a mate score.
constexpr int kLargestPrunedScore = MATE_THRESHOLD - 1;

int half_distance(int a, int b) {
    return (std::abs(file_of(a) - file_of(b)) + std::abs(rank_of(a) - rank_of(b))) / 2;
}

const PlyRecord &record_back(const Position &pos, int plies) {
    int index = pos.ply - plies;
    return pos.plyStack[index < 0 ? 0 : index];
}

// A piece of the side to move (not its king) that the opponent attacks and
// nobody defends now, while in the parent position it was defended or safe.
bool newly_hanging_piece(const Position &pos, const PlyRecord &record) {
    int side = static_cast<int>(record.sideToMove);
    uint32_t own = side_half(side), enemy = side_half(side ^ 1);
    const PlyRecord &parent = record_back(pos, 1);
    int first = side == WHITE ? 1 : 17;
    int last = (side == WHITE ? 0 : 16) + pos.pieceCount[side];
    for (int i = first; i < last; ++i) {
        Square sq = Square(pos.pieceSquare[i]);
        if (sq >= NO_SQUARE)
            continue;
        if ((record.attacks[sq] & enemy) && !(record.attacks[sq] & own)) {
            if (!(parent.attacks[sq] & enemy) || (parent.attacks[sq] & own))
                return true;
        }
    }
    return false;
}

int flight_squares(const Position &pos, const PlyRecord &record) {
    int side = static_cast<int>(record.sideToMove);
    Square king = king_square(pos, side);
    uint32_t enemy = side_half(side ^ 1);
    int count = 0;
    for (int df = -1; df <= 1; ++df) {
        for (int dr = -1; dr <= 1; ++dr) {
            if (!df && !dr)
                continue;
            int f = file_of(king) + df, r = rank_of(king) + dr;
            if (f < 0 || f > 7 || r < 0 || r > 7)
                continue;
            Square sq = r * 8 + f;
            SquareWord word = pos.board[sq];
            if ((word & SQ_OCCUPIED) && colour_of(word) == side)
                continue;
            if (!(record.attacks[sq] & enemy))
                ++count;
        }
    }
    return count;
}

// In check, a quiet treatment is enough when the checker can simply be
// taken, or when the king has room and nothing new is hanging.
bool harmless_check(const Position &pos, const PlyRecord &record, int q) {
    int side = static_cast<int>(record.sideToMove);
    uint32_t own = side_half(side), enemy = side_half(side ^ 1);
    if (bit_count(record.checkers) == 1) {
        Square checker = Square(pos.pieceSquare[std::countr_zero(record.checkers)]);
        if ((record.attacks[checker] & own) && !(record.attacks[checker] & enemy))
            return true;
    }
    if (q <= 1 && newly_hanging_piece(pos, record))
        return false;
    return flight_squares(pos, record) >= 2;
}

bool wants_checks(const Position &pos, const PlyRecord &record, int q) {
    if (q <= 0)
        return true;
    if (q > 4)
        return false;
    const PlyRecord &parent = record_back(pos, 1);
    const PlyRecord &grandparent = record_back(pos, 2);
    return record.move == NULL_MOVE || record.fiftyCounter <= 3 || grandparent.move == NULL_MOVE ||
           grandparent.checkers != 0 || (parent.checkers != 0 && record.fiftyCounter <= 5);
}

void score_entries(Position &pos, int begin, int end, Square enemyKing) {
    for (int i = begin; i < end; ++i) {
        std::uint32_t &e = pos.moveBuffer[i];
        int value = capture_score(pos, e & MOVE_COMPARE);
        if (e & GIVES_CHECK)
            value += check_bonus(move_from(e), move_to(e), enemyKing);
        e = with_order(e, value + 63);
    }
}

void probe_after_tactical_move(SearchThread &t, PlyRecord &record) {
    if (record.probeResult == ZTV_NO_TABLE && (record.move & MOVE_TACTICAL) &&
        record.move != NULL_MOVE)
        probeEndgame(t.position, t.probeMemory, 1);
}

}  // namespace

// A queen going from d1 to h5 against a king on e8 gets 2 + 4 - 3 = 3.
int check_bonus(int from, int to, int enemyKing) {
    return 2 + half_distance(from, enemyKing) - half_distance(to, enemyKing);
}

int quiesce(SearchThread &thread, int alpha, int beta) {
    Position &pos = thread.position;
    const int sp = pos.searchPly;
    if (alpha > MATE_SCORE - sp)
        return alpha;
    ++thread.nodeCount;
    thread.selDepth = std::max(thread.selDepth, sp);
    PlyRecord &record = current_record(pos);
    if (at_search_frontier(pos)) {
        pv_clear_row(thread);
        return evaluate(pos, thread.evalMemory, record, alpha, beta);
    }

    const int q = sp - thread.qsEntryPly;
    const int alphaAtEntry = alpha;
    const int side = static_cast<int>(record.sideToMove);
    const Square enemyKing = king_square(pos, side ^ 1);
    const bool inCheck = record.checkers != 0;
    const bool evasionNode = inCheck && !harmless_check(pos, record, q);

    int best;
    int standPat = 0;
    if (evasionNode) {
        best = sp - MATE_SCORE;
        next_record(pos).moveListStart = record.moveListStart;
        generate_evasions(pos);
        score_entries(pos, list_begin(pos), list_end(pos), enemyKing);
        pv_set_row(thread, PV_MATE);
        probe_after_tactical_move(thread, record);
    } else {
        probe_after_tactical_move(thread, record);
        standPat = evaluate(pos, thread.evalMemory, record, alpha, beta);
        pv_clear_row(thread);
        if (standPat > alpha) {
            if (standPat >= beta) {
                pv_set_row(thread, PV_STAND_PAT);
                return standPat;
            }
            alpha = standPat;
        }
        best = standPat;
        next_record(pos).moveListStart = record.moveListStart;
        generate_captures(pos, 0);
        if (!inCheck && wants_checks(pos, record, q))
            generate_checks(pos);
        score_entries(pos, list_begin(pos), list_end(pos), enemyKing);
    }

    // Delta pruning: with little enemy material, captures that cannot
    // bring the score up to alpha are not tried.
    const int enemyUnits = side_units(record.material, side ^ 1);
    enum class Delta { None, Alpha, StandPat } delta = Delta::None;
    if (enemyUnits > 12) {
        PieceKey enemyPawn = PAWN | (side == WHITE ? 8u : 0u);
        if (!evasionNode && pos.pieceSet[enemyPawn] != 0)
            delta = Delta::StandPat;
    } else if (enemyUnits >= 6) {
        delta = Delta::Alpha;
    }

    const int begin = list_begin(pos);
    for (int index = pick_best(pos, begin, list_end(pos)); index >= 0;
         index = pick_best(pos, begin, list_end(pos))) {
        const std::uint32_t entry = pos.moveBuffer[index];
        pos.moveBuffer[index] = 0;

        // Below a mated alpha every move is an escape worth searching: a
        // margin added to a mate score estimates nothing.
        if (delta != Delta::None && !(entry & GIVES_CHECK) && alpha > -MATE_THRESHOLD) {
            int base = delta == Delta::Alpha ? alpha : standPat;
            int e = (static_cast<int>(entry >> kOrderShift) - 63) * 128 + 64 + base;
            if (e < alpha) {
                // The estimate rests on alpha, which may be a mate score to
                // reach; a skipped move never claims a mate.
                e = std::clamp(e, -kLargestPrunedScore, kLargestPrunedScore);
                if (e > best) {
                    best = e;
                    pv_clear_row(thread);
                }
                continue;
            }
            if (e > alpha + 80)
                delta = Delta::Alpha;
        }

        const Move move = entry & MOVE_COMPARE;
        make_move(pos, move);
        if (own_king_attacked(pos)) {
            unmake_move(pos);
            continue;
        }
        int score;
        if (is_repetition(pos)) {
            score = 0;
            if (sp + 1 < kPvSize)
                thread.pv[sp + 1][sp + 1] = 0;
        } else {
            score = -quiesce(thread, -beta, -alpha);
        }
        unmake_move(pos);

        if (score > best) {
            if (score > alpha) {
                if (alphaAtEntry + 1 != beta)
                    pv_take_child(thread, move);
                if (score >= beta)
                    return score;
                alpha = score;
            }
            best = score;
        }
    }
    return best;
}

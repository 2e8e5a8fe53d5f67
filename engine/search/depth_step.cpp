#include "search/depth_step.h"

#include <algorithm>
#include <bit>

#include "board/movegen.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/pawn_hash.h"
#include "search/checking_moves.h"
#include "search/search_state.h"
#include "search/transposition_table.h"

std::array<int, kFeatureCount> lastFeatures = {};

namespace {

// Extension in sixteenths for model outputs -10 .. 18.
constexpr std::array<int, 29> kExtension = {-7, -7, -6, -6, -5, -5, -4, -3, -2, -1,
                                            0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                            9,  10, 10, 11, 11, 12, 12, 13, 13};

using Weights = std::array<int, 8>;
constexpr std::array<Weights, kFeatureCount> kSingleWeights = {{
    {3, 0, 4, 1},
    {1, 5, 0, -3, 5},
    {-2, 6, -1, 2, -1, 2, 1},
    {6, 4, -3, 0},
    {0, 2, 3, 2},
    {-2, 4, 0, 7, 8, -4, -2, -3},
    {0, 1, 6, 1, 0},
    {2, 2, 2, 1},
    {-2, 2, 6, 1},
    {-4, -2, 2, 4, 8},
    {0, -2, 7, 2, 0},
    {7, 0, 0, 0},
    {4, 1, 2},
}};

// One weight table per pair of features (rows: the first feature's value,
// columns: the second's). Tables not yet fitted hold zeros; the model's
// structure is complete, so fitted values only need to be filled in here.
constexpr int kPairCount = kFeatureCount * (kFeatureCount - 1) / 2;
using PairTable = std::array<std::array<std::int8_t, 8>, 8>;

constexpr int pair_index(int first, int second) {
    // Pairs in the order (0,1), (0,2), ..., (0,12), (1,2), ...
    return first * (2 * kFeatureCount - first - 1) / 2 + (second - first - 1);
}

constexpr std::array<PairTable, kPairCount> make_pair_weights() {
    std::array<PairTable, kPairCount> tables = {};
    // F2 x F4: safety of the moved piece against the capture situation.
    constexpr std::int8_t safetyCapture[5][4] = {
        {1, -2, 2, 0}, {-1, 5, -4, 4}, {0, 0, 0, 0}, {1, -2, -1, -1}, {5, 4, -1, -3}};
    // F3 x F4: check and evasions against the capture situation.
    constexpr std::int8_t checkCapture[7][4] = {
        {-11, -4, 5, 8},    {-14, -5, 10, 14}, {-25, 13, -3, 15}, {-7, -5, 9, 4},
        {32, -7, -15, -11}, {33, 1, -11, -21}, {-3, 12, 2, -9}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            tables[pair_index(1, 3)][r][c] = safetyCapture[r][c];
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 4; ++c)
            tables[pair_index(2, 3)][r][c] = checkCapture[r][c];
    return tables;
}

constexpr std::array<PairTable, kPairCount> kPairWeights = make_pair_weights();
static_assert(pair_index(kFeatureCount - 2, kFeatureCount - 1) == kPairCount - 1);

int floor_div(int a, int b) {
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

const PlyRecord &record_at(int index) { return position.plyStack[std::max(index, 0)]; }

int list_size_at(int index) {
    index = std::max(index, 0);
    return position.plyStack[index + 1].moveListStart - position.plyStack[index].moveListStart;
}

int generate_evasion_count() {
    PlyRecord &record = current_record();
    next_record().moveListStart = record.moveListStart;
    generate_evasions();
    return next_record().moveListStart - record.moveListStart;
}

int material_class(int d) {
    if (d <= -500)
        return 0;
    if (d <= -100)
        return 1;
    if (d <= 99)
        return 2;
    if (d <= 499)
        return 3;
    return 4;
}

// Pieces of the side `mask` present in `now` but not in `before`.
constexpr uint32_t gained(uint32_t now, uint32_t before, uint32_t mask) {
    return now & mask & ~before;
}

// The records the rules look back at, by ply index (never before record 0).
struct Context {
    int ply;
    const PlyRecord &r0;
    Square t;
    uint32_t p;      // bit of the piece that just moved
    PieceType type;  // its type now
    int mover;       // side that made the last move
    uint32_t m, s;   // piece masks of the mover and of the side to move
};

Context make_context() {
    const PlyRecord &r0 = current_record();
    Square t = move_to(r0.move);
    SquareWord word = position.board[t];
    uint32_t p = (word & SQ_OCCUPIED) ? 1u << index_of(word) : 0;
    int mover = static_cast<int>(r0.sideToMove) ^ 1;
    return {position.ply, r0, t, p, word & SQ_TYPE, mover, side_half(mover), side_half(mover ^ 1)};
}

// Pieces of `side` cheaper than a piece of the given type: those that make
// a capture on its square pay.
uint32_t cheaper_set(PieceType type, int side) {
    PieceKey colour = side == BLACK ? 8u : 0u;
    auto set = [&](PieceType t) { return position.pieceSet[t | colour]; };
    switch (type) {
    case QUEEN: return set(PAWN) | set(KNIGHT) | set(BISHOP) | set(ROOK);
    case ROOK: return set(PAWN) | set(KNIGHT) | set(BISHOP);
    case KNIGHT:
    case BISHOP: return set(PAWN);
    default: return 0;
    }
}

}  // namespace

int model_output(const std::array<int, kFeatureCount> &features) {
    int sum = 0;
    for (int i = 0; i < kFeatureCount; ++i) {
        int fi = std::clamp(features[i], 0, kFeatureSizes[i] - 1);
        sum += kSingleWeights[i][fi];
        for (int j = i + 1; j < kFeatureCount; ++j) {
            int fj = std::clamp(features[j], 0, kFeatureSizes[j] - 1);
            sum += kPairWeights[pair_index(i, j)][fi][fj];
        }
    }
    return floor_div(sum + 50, 16);
}

int shallow_step(int depth) {
    const Context c = make_context();
    const PlyRecord &r0 = c.r0;
    const int sp = position.searchPly;
    // The records two and three plies back; a null move is played in place,
    // so its record also stands for the position before it.
    int aIndex = c.ply - 1;
    const PlyRecord &a = record_at(aIndex);
    int bIndex = a.move == NULL_MOVE ? aIndex : aIndex - 1;
    const PlyRecord &b = record_at(bIndex);
    int cIndex = b.move == NULL_MOVE ? bIndex : bIndex - 1;
    const PlyRecord &cc = record_at(cIndex);

    if (r0.checkers != 0) {
        int e = 3;
        uint32_t defendersOfT = r0.attacks[c.t] & c.s;
        if (sp < 2) {
            e = 8;
        } else if (b.attacks[c.t] & c.p) {
            e = 7;
            if (sp >= 3) {
                if (!(cc.attacks[c.t] & c.p)) {
                    e = 8;
                    if (!defendersOfT)
                        e = 14;
                }
                if (gained(r0.attacks[c.t], cc.attacks[c.t], c.m) ||
                    gained(cc.attacks[c.t], r0.attacks[c.t], c.s)) {
                    uint32_t sideKing = 1u << (c.mover == WHITE ? 16 : 0);
                    if (!defendersOfT)
                        e = std::max(e, 8);
                    else if ((defendersOfT & ~sideKing) && !(r0.attacks[c.t] & c.m))
                        e = std::max(e, 6);
                    else
                        e = std::max(e, 12);
                }
            }
        }
        int n = generate_evasion_count();
        if (n <= 1)
            return depth - 2;
        if (n == 2)
            e = std::max(e, 12);
        return depth - ONE_PLY + e - 2;
    }
    if (c.ply != 0 && a.checkers != 0)
        return list_size_at(aIndex) <= 2 ? depth - 6 : depth - 11;
    return depth - ONE_PLY;
}

int extension_model(int depth, int rootBestScore) {
    const Context c = make_context();
    PlyRecord &r0 = current_record();
    const int sp = position.searchPly;
    const int aIndex = c.ply - 1;
    const int bIndex = sp >= 2 ? aIndex - 1 : aIndex;
    const int cIndex = sp >= 3 ? bIndex - 1 : bIndex;
    const PlyRecord &a = record_at(aIndex);
    const PlyRecord &b = record_at(bIndex);
    const PlyRecord &cc = record_at(cIndex);
    const Square t = c.t;
    const uint32_t m = c.m, s = c.s, p = c.p;
    const int sideToMove = c.mover ^ 1;
    const Square sideKing = king_square(sideToMove);
    std::array<int, kFeatureCount> f = {};

    // F1: how long the moved piece has been eyeing its square.
    if (!(b.attacks[t] & p))
        f[0] = 0;
    else if (!(cc.attacks[t] & p))
        f[0] = 1;
    else if (gained(a.attacks[t], cc.attacks[t], m) || gained(cc.attacks[t], a.attacks[t], s))
        f[0] = 2;
    else
        f[0] = 3;

    // F2: safety of the moved piece on its square.
    {
        uint32_t at = a.attacks[t];
        uint32_t sKing = 1u << (sideToMove == WHITE ? 0 : 16);
        if (!(at & s))
            f[1] = 0;
        else if ((at & s) == sKing && (at & m & ~p))
            f[1] = 1;
        else if (!(at & m & ~p) || c.type == KING || (at & cheaper_set(c.type, sideToMove)))
            f[1] = 4;
        else
            f[1] = 3;
    }

    // F3: check and the number of evasions.
    if (r0.checkers == 0) {
        f[2] = 6;
        if (c.ply != 0 && a.checkers != 0)
            f[2] = list_size_at(aIndex) <= 2 ? 5 : 4;
    } else {
        int n = generate_evasion_count();
        if (n <= 1) {
            f[2] = 1;
        } else if (n == 2) {
            f[2] = 2;
        } else {
            f[2] = 0;
            Square aFrom = move_from(a.move), aTo = move_to(a.move);
            if (aTo == sideKing) {
                if (a.attacks[aFrom] & r0.attacks[sideKing] & m)
                    f[2] = 3;
            } else {
                int towardsKing = lineStep[t][sideKing];
                if (towardsKing != 0 && (lineStepBeyond[t][aFrom] == towardsKing ||
                                         lineStepBeyond[t][move_from(b.move)] == towardsKing))
                    f[2] = 3;
            }
        }
    }

    // F4: captures and recaptures.
    if (r0.move & (MOVE_CAPTURE | MOVE_EN_PASSANT)) {
        f[3] = move_to(a.move) == t ? 1 : 0;
    } else {
        Square q = move_to(a.move);
        f[3] = ((a.attacks[q] & m) && !(a.attacks[q] & s)) ? 3 : 2;
    }

    // F5: depth.
    f[4] = sp < 3 ? 0 : depth > 64 ? 3 : depth > 32 ? 2 : 1;

    // F6: the two moves before.
    {
        Move am = a.move, bm = b.move;
        bool sameTarget = move_to(am) == move_to(bm);
        if (b.checkers != 0)
            f[5] = list_size_at(bIndex) <= 2 ? 0 : sameTarget ? 1 : 2;
        else if ((bm & MOVE_TACTICAL) && (am & (MOVE_CAPTURE | MOVE_PROMOTION)))
            f[5] = sameTarget ? 3 : 4;
        else if (sameTarget)
            f[5] = 5;
        else
            f[5] = gained(b.attacks[move_from(am)], cc.attacks[move_from(am)], m) ? 6 : 7;
    }

    // F7: pawns near promotion and new passed pawns.
    if (c.type == PAWN) {
        int relativeRank = c.mover == WHITE ? rank_of(t) : 7 - rank_of(t);
        f[6] = relativeRank == 6 ? 1 : relativeRank == 5 ? 0 : 3;
    } else {
        f[6] = 3;
        if (promotion_candidates(r0.material, c.mover) > 0) {
            PieceCode pawn = (c.mover == WHITE ? WHITE_PIECE : BLACK_PIECE) | PAWN;
            int rankStart = c.mover == WHITE ? 48 : 8;
            for (Square sq = rankStart; sq < rankStart + 8; ++sq) {
                if ((position.board[sq] & SQ_CODE) != pawn)
                    continue;
                Square q = c.mover == WHITE ? sq + 8 : sq - 8;
                bool watched = gained(r0.attacks[q], a.attacks[q], m) ||
                               gained(a.attacks[q], r0.attacks[q], s);
                uint32_t heavy = m & position.orthoSliders;
                if (file_of(q) > 0 && gained(r0.attacks[q - 1], a.attacks[q - 1], heavy))
                    watched = true;
                if (file_of(q) < 7 && gained(r0.attacks[q + 1], a.attacks[q + 1], heavy))
                    watched = true;
                if (watched)
                    f[6] = 2;
                break;
            }
        }
    }
    if (depth > 32) {
        r0.passedSet = pawn_entry(r0).passed;
        if (f[6] == 3 && gained(r0.passedSet, a.passedSet, m))
            f[6] = 4;
    }

    // F8: pieces that came under or out of attack.
    {
        uint32_t hanging = 0;
        for (int i = 0; i < 32; ++i) {
            Square sq = Square(position.pieceSquare[i]);
            if (sq >= 64)
                continue;
            PieceType type = position.board[sq] & SQ_TYPE;
            if (type != KNIGHT && type != BISHOP && type != ROOK && type != QUEEN)
                continue;
            int owner = i >= 16 ? BLACK : WHITE;
            uint32_t enemy = r0.attacks[sq] & side_half(owner ^ 1);
            uint32_t friends = r0.attacks[sq] & side_half(owner);
            if ((enemy & cheaper_set(type, owner ^ 1)) || (enemy && !friends))
                hanging |= 1u << i;
        }
        r0.hangingSet = hanging;
        uint32_t before = a.hangingSet;
        if (hanging == before) {
            f[7] = 0;
        } else {
            bool worse = gained(hanging, before, s) || gained(before, hanging, m);
            bool other = gained(hanging, before, m) || gained(before, hanging, s);
            f[7] = worse ? (other ? 3 : 2) : (other ? 1 : 0);
        }
    }

    // F9: pieces on the board.
    {
        int units = white_units(r0.material) + black_units(r0.material);
        f[8] = units == 0 ? 0 : units <= 9 ? 1 : units <= 34 ? 2 : 3;
    }

    // F10, F11: material against the root's best score and the last change.
    {
        int here = material_score(r0.material);
        int before = material_score(a.material);
        int own = sideToMove == BLACK ? -here : here;
        f[9] = material_class(own - rootBestScore);
        int change = here - before;
        f[10] = material_class(sideToMove == BLACK ? -change : change);
    }

    // F12: what the transposition table knows.
    {
        std::uint32_t bounds = tt_probe().flags & TT_EXACT;
        f[11] = bounds == TT_EXACT ? 2 : bounds == TT_LOWER ? 3 : bounds == TT_UPPER ? 1 : 0;
    }

    // F13: checks the mover threatens next.
    if (r0.checkers != 0 || a.checkers != 0) {
        f[12] = 0;
    } else {
        PlyRecord &next = next_record();
        const int savedEnd = next.moveListStart;
        next.moveListStart = r0.moveListStart;
        r0.sideToMove ^= 1;
        generate_checks();
        r0.sideToMove ^= 1;
        const int end = next.moveListStart;
        f[12] = 0;
        for (int i = r0.moveListStart; i < end; ++i) {
            Square d = move_to(position.moveBuffer[i]);
            f[12] = 2;
            if (gained(r0.attacks[d], a.attacks[d], m) || gained(a.attacks[d], r0.attacks[d], s)) {
                f[12] = 1;
                break;
            }
        }
        next.moveListStart = savedEnd;
    }

    lastFeatures = f;
    return model_output(f);
}

int next_depth(int depth, int rootBestScore) {
    if (current_record().move == NULL_MOVE)
        return depth - 56 > -ONE_PLY ? depth - 40 : depth - 56;
    if (depth < 24)
        return shallow_step(depth);
    int k = extension_model(depth, rootBestScore);
    if (k > 18)
        return depth - 2;
    if (k < -10)
        return depth - 24;
    return depth - ONE_PLY + kExtension[k + 10];
}

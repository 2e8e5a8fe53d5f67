#include "search/depth_step.h"

#include <algorithm>
#include <bit>

#include "board/movegen.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "search/checking_moves.h"
#include "search/depth_step_weights.h"
#include "search/search_state.h"
#include "search/search_thread.h"
#include "search/transposition_table.h"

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
// columns: the second's): what two features say together beyond their
// single weights. Two pairs carry weights, both with the capture situation
// of the last move (F4): the moved piece's safety (F2) and check with its
// evasions (F3). The other 76 tables are zero (depth_step_weights.h), so
// those features count by their single weights alone.
constexpr int kPairCount = kFeatureCount * (kFeatureCount - 1) / 2;
using PairTable = std::array<std::array<std::int8_t, 8>, 8>;

constexpr int pair_index(int first, int second) {
    // Pairs in the order (0,1), (0,2), ..., (0,12), (1,2), ...
    return first * (2 * kFeatureCount - first - 1) / 2 + (second - first - 1);
}

constexpr std::array<PairTable, kPairCount> make_pair_weights() {
    std::array<PairTable, kPairCount> tables = kFittedPairWeights;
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

const PlyRecord &record_at(const Position &pos, int index) {
    return pos.plyStack[std::max(index, 0)];
}

int list_size_at(const Position &pos, int index) {
    index = std::max(index, 0);
    return pos.plyStack[index + 1].moveListStart - pos.plyStack[index].moveListStart;
}

int generate_evasion_count(Position &pos) {
    PlyRecord &record = current_record(pos);
    next_record(pos).moveListStart = record.moveListStart;
    generate_evasions(pos);
    return next_record(pos).moveListStart - record.moveListStart;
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
    Position &pos;
    int ply;
    const PlyRecord &r0;
    Square t;
    uint32_t p;      // bit of the piece that just moved
    PieceType type;  // its type now
    int mover;       // side that made the last move
    uint32_t m, s;   // piece masks of the mover and of the side to move
};

Context make_context(Position &pos) {
    const PlyRecord &r0 = current_record(pos);
    Square t = move_to(r0.move);
    SquareWord word = pos.board[t];
    uint32_t p = (word & SQ_OCCUPIED) ? 1u << index_of(word) : 0;
    int mover = static_cast<int>(r0.sideToMove) ^ 1;
    return {pos, pos.ply, r0, t, p, word & SQ_TYPE, mover, side_half(mover), side_half(mover ^ 1)};
}

// Pieces of `side` cheaper than a piece of the given type: those that make
// a capture on its square pay.
uint32_t cheaper_set(const Position &pos, PieceType type, int side) {
    PieceKey colour = side == BLACK ? 8u : 0u;
    auto set = [&](PieceType t) { return pos.pieceSet[t | colour]; };
    switch (type) {
    case QUEEN: return set(PAWN) | set(KNIGHT) | set(BISHOP) | set(ROOK);
    case ROOK: return set(PAWN) | set(KNIGHT) | set(BISHOP);
    case KNIGHT:
    case BISHOP: return set(PAWN);
    default: return 0;
    }
}

// The records the extension model reads: the current one (whose hanging
// and passed sets it writes) and the three before it on the search path.
struct ModelInput {
    Context c;
    PlyRecord &r0;
    const PlyRecord &a, &b, &cc;
    int aIndex, bIndex;
    int sideToMove;
    Square sideKing;
};

ModelInput model_input(Position &pos) {
    const Context c = make_context(pos);
    const int sp = pos.searchPly;
    const int aIndex = c.ply - 1;
    const int bIndex = sp >= 2 ? aIndex - 1 : aIndex;
    const int cIndex = sp >= 3 ? bIndex - 1 : bIndex;
    const int sideToMove = c.mover ^ 1;
    return {c,
            current_record(pos),
            record_at(pos, aIndex),
            record_at(pos, bIndex),
            record_at(pos, cIndex),
            aIndex,
            bIndex,
            sideToMove,
            king_square(pos, sideToMove)};
}

// F1: how long the moved piece has been eyeing its square.
int eyeing_time(const ModelInput &in) {
    const Square t = in.c.t;
    const uint32_t p = in.c.p, m = in.c.m, s = in.c.s;
    if (!(in.b.attacks[t] & p))
        return 0;
    if (!(in.cc.attacks[t] & p))
        return 1;
    if (gained(in.a.attacks[t], in.cc.attacks[t], m) ||
        gained(in.cc.attacks[t], in.a.attacks[t], s))
        return 2;
    return 3;
}

// F2: safety of the moved piece on its square.
int moved_piece_safety(const ModelInput &in) {
    const uint32_t at = in.a.attacks[in.c.t];
    const uint32_t m = in.c.m, s = in.c.s, p = in.c.p;
    const uint32_t sKing = 1u << (in.sideToMove == WHITE ? 0 : 16);
    if (!(at & s))
        return 0;
    if ((at & s) == sKing && (at & m & ~p))
        return 1;
    if (!(at & m & ~p) || in.c.type == KING ||
        (at & cheaper_set(in.c.pos, in.c.type, in.sideToMove)))
        return 4;
    return 3;
}

// F3: check and the number of evasions.
int check_and_evasions(const ModelInput &in) {
    const PlyRecord &r0 = in.r0, &a = in.a, &b = in.b;
    if (r0.checkers == 0) {
        if (in.c.ply != 0 && a.checkers != 0)
            return list_size_at(in.c.pos, in.aIndex) <= 2 ? 5 : 4;
        return 6;
    }
    const int n = generate_evasion_count(in.c.pos);
    if (n <= 1)
        return 1;
    if (n == 2)
        return 2;
    const Square aFrom = move_from(a.move), aTo = move_to(a.move);
    if (aTo == in.sideKing)
        return (a.attacks[aFrom] & r0.attacks[in.sideKing] & in.c.m) ? 3 : 0;
    const int towardsKing = lineStep[in.c.t][in.sideKing];
    if (towardsKing != 0 && (lineStepBeyond[in.c.t][aFrom] == towardsKing ||
                             lineStepBeyond[in.c.t][move_from(b.move)] == towardsKing))
        return 3;
    return 0;
}

// F4: captures and recaptures.
int capture_situation(const ModelInput &in) {
    if (in.r0.move & (MOVE_CAPTURE | MOVE_EN_PASSANT))
        return move_to(in.a.move) == in.c.t ? 1 : 0;
    const Square q = move_to(in.a.move);
    return ((in.a.attacks[q] & in.c.m) && !(in.a.attacks[q] & in.c.s)) ? 3 : 2;
}

// F5: depth.
int depth_class(const Position &pos, int depth) {
    return pos.searchPly < 3 ? 0 : depth > 64 ? 3 : depth > 32 ? 2 : 1;
}

// F6: the two moves before.
int moves_before(const ModelInput &in) {
    const Move am = in.a.move, bm = in.b.move;
    const bool sameTarget = move_to(am) == move_to(bm);
    if (in.b.checkers != 0)
        return list_size_at(in.c.pos, in.bIndex) <= 2 ? 0 : sameTarget ? 1 : 2;
    if ((bm & MOVE_TACTICAL) && (am & (MOVE_CAPTURE | MOVE_PROMOTION)))
        return sameTarget ? 3 : 4;
    if (sameTarget)
        return 5;
    return gained(in.b.attacks[move_from(am)], in.cc.attacks[move_from(am)], in.c.m) ? 6 : 7;
}

// F7: pawns near promotion and new passed pawns. Records the passed set of
// the current position when the depth is worth the pawn-hash lookup.
int pawn_progress(SearchThread &t, const ModelInput &in, int depth) {
    const Context &c = in.c;
    PlyRecord &r0 = in.r0;
    const PlyRecord &a = in.a;
    const uint32_t m = c.m, s = c.s;
    int f = 3;
    if (c.type == PAWN) {
        const int relativeRank = c.mover == WHITE ? rank_of(c.t) : 7 - rank_of(c.t);
        f = relativeRank == 6 ? 1 : relativeRank == 5 ? 0 : 3;
    } else if (promotion_candidates(r0.material, c.mover) > 0) {
        const PieceCode pawn = (c.mover == WHITE ? WHITE_PIECE : BLACK_PIECE) | PAWN;
        const int rankStart = c.mover == WHITE ? 48 : 8;
        for (Square sq = rankStart; sq < rankStart + 8; ++sq) {
            if ((in.c.pos.board[sq] & SQ_CODE) != pawn)
                continue;
            const Square q = c.mover == WHITE ? sq + 8 : sq - 8;
            bool watched =
                gained(r0.attacks[q], a.attacks[q], m) || gained(a.attacks[q], r0.attacks[q], s);
            const uint32_t heavy = m & in.c.pos.orthoSliders;
            if (file_of(q) > 0 && gained(r0.attacks[q - 1], a.attacks[q - 1], heavy))
                watched = true;
            if (file_of(q) < 7 && gained(r0.attacks[q + 1], a.attacks[q + 1], heavy))
                watched = true;
            if (watched)
                f = 2;
            break;
        }
    }
    if (depth > 32) {
        r0.passedSet = pawn_entry(t.evalMemory.pawnHash, t.position, r0).passed;
        if (f == 3 && gained(r0.passedSet, a.passedSet, m))
            f = 4;
    }
    return f;
}

// F8: pieces that came under or out of attack. Records the hanging set of
// the current position.
int hanging_change(const ModelInput &in) {
    PlyRecord &r0 = in.r0;
    uint32_t hanging = 0;
    for (int i = 0; i < 32; ++i) {
        const Square sq = Square(in.c.pos.pieceSquare[i]);
        if (sq >= NO_SQUARE)
            continue;
        const PieceType type = in.c.pos.board[sq] & SQ_TYPE;
        if (type != KNIGHT && type != BISHOP && type != ROOK && type != QUEEN)
            continue;
        const int owner = i >= 16 ? BLACK : WHITE;
        const uint32_t enemy = r0.attacks[sq] & side_half(owner ^ 1);
        const uint32_t friends = r0.attacks[sq] & side_half(owner);
        if ((enemy & cheaper_set(in.c.pos, type, owner ^ 1)) || (enemy && !friends))
            hanging |= 1u << i;
    }
    r0.hangingSet = hanging;
    const uint32_t before = in.a.hangingSet;
    if (hanging == before)
        return 0;
    const uint32_t m = in.c.m, s = in.c.s;
    const bool worse = gained(hanging, before, s) || gained(before, hanging, m);
    const bool other = gained(hanging, before, m) || gained(before, hanging, s);
    return worse ? (other ? 3 : 2) : (other ? 1 : 0);
}

// F9: pieces on the board.
int pieces_on_board(const ModelInput &in) {
    const int units = white_units(in.r0.material) + black_units(in.r0.material);
    return units == 0 ? 0 : units <= 9 ? 1 : units <= 34 ? 2 : 3;
}

// F10: material against the root's best score, for the side to move.
int material_against_root(const ModelInput &in, int rootBestScore) {
    const int here = material_score(in.r0.material);
    const int own = in.sideToMove == BLACK ? -here : here;
    return material_class(own - rootBestScore);
}

// F11: the last move's change of material, for the side to move.
int material_change(const ModelInput &in) {
    const int change = material_score(in.r0.material) - material_score(in.a.material);
    return material_class(in.sideToMove == BLACK ? -change : change);
}

// F12: what the transposition table knows (the lookup claims the slot).
int table_knowledge(SearchThread &t) {
    const std::uint32_t bounds = tt_probe(t).flags & TT_EXACT;
    return bounds == TT_EXACT ? 2 : bounds == TT_LOWER ? 3 : bounds == TT_UPPER ? 1 : 0;
}

// F13: checks the mover threatens next, generated above the current list
// and dropped again.
int threatened_checks(const ModelInput &in) {
    PlyRecord &r0 = in.r0;
    if (r0.checkers != 0 || in.a.checkers != 0)
        return 0;
    Position &pos = in.c.pos;
    PlyRecord &next = next_record(pos);
    const int savedEnd = next.moveListStart;
    next.moveListStart = r0.moveListStart;
    r0.sideToMove ^= 1;
    generate_checks(pos);
    r0.sideToMove ^= 1;
    const int end = next.moveListStart;
    int f = 0;
    for (int i = r0.moveListStart; i < end; ++i) {
        const Square d = move_to(pos.moveBuffer[i]);
        f = 2;
        if (gained(r0.attacks[d], in.a.attacks[d], in.c.m) ||
            gained(in.a.attacks[d], r0.attacks[d], in.c.s)) {
            f = 1;
            break;
        }
    }
    next.moveListStart = savedEnd;
    return f;
}

}  // namespace

int pair_weight(int first, int second, int firstValue, int secondValue) {
    return kPairWeights[pair_index(first, second)][firstValue][secondValue];
}

int single_weight(int feature, int value) { return kSingleWeights[feature][value]; }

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

int shallow_step(Position &pos, int depth) {
    const Context c = make_context(pos);
    const PlyRecord &r0 = c.r0;
    const int sp = pos.searchPly;
    // The records two and three plies back; a null move is played in place,
    // so its record also stands for the position before it.
    int aIndex = c.ply - 1;
    const PlyRecord &a = record_at(pos, aIndex);
    int bIndex = a.move == NULL_MOVE ? aIndex : aIndex - 1;
    const PlyRecord &b = record_at(pos, bIndex);
    int cIndex = b.move == NULL_MOVE ? bIndex : bIndex - 1;
    const PlyRecord &cc = record_at(pos, cIndex);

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
        int n = generate_evasion_count(pos);
        if (n <= 1)
            return depth - 2;
        if (n == 2)
            e = std::max(e, 12);
        return depth - ONE_PLY + e - 2;
    }
    if (c.ply != 0 && a.checkers != 0)
        return list_size_at(pos, aIndex) <= 2 ? depth - 6 : depth - 11;
    return depth - ONE_PLY;
}

int extension_model(SearchThread &t, int depth, int rootBestScore) {
    const ModelInput in = model_input(t.position);
    std::array<int, kFeatureCount> f = {};
    // The features in their fixed order: F3 and F13 use the move list above
    // the current one, F12 claims the node's table slot, F7 and F8 record
    // the sets the next ply compares with.
    f[0] = eyeing_time(in);
    f[1] = moved_piece_safety(in);
    f[2] = check_and_evasions(in);
    f[3] = capture_situation(in);
    f[4] = depth_class(t.position, depth);
    f[5] = moves_before(in);
    f[6] = pawn_progress(t, in, depth);
    f[7] = hanging_change(in);
    f[8] = pieces_on_board(in);
    f[9] = material_against_root(in, rootBestScore);
    f[10] = material_change(in);
    f[11] = table_knowledge(t);
    f[12] = threatened_checks(in);
    t.depthStepTrace.lastFeatures = f;
    return model_output(f);
}

int next_depth(SearchThread &t, int depth, int rootBestScore) {
    DepthStepTrace &trace = t.depthStepTrace;
    const std::size_t ply = depth_step_trace_slot(t.position.searchPly);
    trace.modelRan[ply] = false;
    if (current_record(t.position).move == NULL_MOVE)
        return depth - 56 > -ONE_PLY ? depth - 40 : depth - 56;
    if (depth < 24)
        return shallow_step(t.position, depth);
    int k = extension_model(t, depth, rootBestScore);
    if (searchHooks.depthStepSampler) {
        for (int i = 0; i < kFeatureCount; ++i)
            trace.features[ply][i] = static_cast<std::int8_t>(trace.lastFeatures[i]);
        trace.modelRan[ply] = true;
    }
    if (k > 18)
        return depth - 2;
    if (k < -10)
        return depth - 24;
    return depth - ONE_PLY + kExtension[k + 10];
}

#include "builder/solver_moves.h"

#include <array>
#include <cstdlib>

namespace morvexil::builder::moves {
namespace {

struct Geometry {
    std::array<uint64_t, 64> king{}, knight{};
    std::array<std::array<uint64_t, 64>, 2> pawnAttacks{};
    // Squares strictly between two squares on a rook or bishop line.
    std::array<std::array<uint64_t, 64>, 64> between{};
    // 1 on a rook line, 2 on a bishop line, 0 neither.
    std::array<std::array<uint8_t, 64>, 64> line{};
};

constexpr int absolute(int x) { return x < 0 ? -x : x; }

constexpr Geometry makeGeometry() {
    Geometry g{};
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 64; ++t) {
            const int df = fileOf(t) - fileOf(s), dr = rankOf(t) - rankOf(s);
            const int adf = absolute(df), adr = absolute(dr);
            if (t != s && adf <= 1 && adr <= 1)
                g.king[size_t(s)] |= bit(t);
            if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1))
                g.knight[size_t(s)] |= bit(t);
            if (adf == 1 && dr == 1)
                g.pawnAttacks[0][size_t(s)] |= bit(t);
            if (adf == 1 && dr == -1)
                g.pawnAttacks[1][size_t(s)] |= bit(t);
            if (t == s)
                continue;
            const uint8_t kind = df == 0 || dr == 0 ? 1 : adf == adr ? 2 : 0;
            g.line[size_t(s)][size_t(t)] = kind;
            if (!kind)
                continue;
            const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            for (int f = fileOf(s) + sf, r = rankOf(s) + sr; f != fileOf(t) || r != rankOf(t);
                 f += sf, r += sr)
                g.between[size_t(s)][size_t(t)] |= bit(8 * r + f);
        }
    return g;
}

constexpr Geometry geometry = makeGeometry();

constexpr int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

bool attacks(int code, int from, int target, uint64_t occupied) {
    switch (typeOf(code)) {
    case kKing: return geometry.king[size_t(from)] & bit(target);
    case kKnight: return geometry.knight[size_t(from)] & bit(target);
    case kPawn: return geometry.pawnAttacks[size_t(colourOf(code))][size_t(from)] & bit(target);
    default: {
        const int kind = geometry.line[size_t(from)][size_t(target)];
        if (!kind || (typeOf(code) == kRook && kind != 1) || (typeOf(code) == kBishop && kind != 2))
            return false;
        return (geometry.between[size_t(from)][size_t(target)] & occupied) == 0;
    }
    }
}

// Squares a slider on `from` reaches along its lines, stopping at the
// first occupied square (which is included).
template <typename Visit>
void slide(int type, int from, uint64_t occupied, Visit &&visit) {
    const int first = type == kBishop ? 4 : 0, last = type == kRook ? 4 : 8;
    for (int d = first; d < last; ++d) {
        int f = fileOf(from), r = rankOf(from);
        for (;;) {
            f += kDirections[d][0];
            r += kDirections[d][1];
            if (f < 0 || f > 7 || r < 0 || r > 7)
                break;
            const int to = 8 * r + f;
            visit(to);
            if (occupied & bit(to))
                break;
        }
    }
}

}  // namespace

uint64_t Board::occupied() const {
    uint64_t o = 0;
    for (int i = 0; i < n; ++i)
        o |= bit(square[i]);
    return o;
}

uint64_t Board::occupiedBy(int colour) const {
    uint64_t o = 0;
    for (int i = 0; i < n; ++i)
        if (colourOf(code[i]) == colour)
            o |= bit(square[i]);
    return o;
}

int Board::manOn(int s) const {
    for (int i = 0; i < n; ++i)
        if (square[i] == s)
            return i;
    return kNoMan;
}

int Board::kingSquare(int colour) const {
    for (int i = 0; i < n; ++i)
        if (code[i] == 6 * colour + kKing)
            return square[i];
    return -1;
}

void Board::remove(int i) {
    for (int j = i; j + 1 < n; ++j) {
        code[j] = code[j + 1];
        square[j] = square[j + 1];
    }
    --n;
}

bool isAttacked(const Board &b, int target, int byColour) {
    const uint64_t occupied = b.occupied();
    for (int i = 0; i < b.n; ++i)
        if (colourOf(b.code[i]) == byColour && attacks(b.code[i], b.square[i], target, occupied))
            return true;
    return false;
}

bool inCheck(const Board &b, int colour) {
    const int k = b.kingSquare(colour);
    return k >= 0 && isAttacked(b, k, 1 - colour);
}

int legalMoves(const Board &b, Move *moves, Board *after) {
    const int us = b.blackToMove;
    const uint64_t own = b.occupiedBy(us), occupied = b.occupied();
    const int ownKing = b.kingSquare(us);
    const bool checked = inCheck(b, us);
    int count = 0;
    // A man that shares no line with its own king cannot expose it, so
    // outside check its moves need no test.
    auto add = [&](int man, int to, int promotion, bool doubleStep) {
        Board &next = after[count];
        next = b;
        const int victim = b.manOn(to);
        next.square[man] = to;
        if (promotion >= 0)
            next.code[man] = promotion;
        if (victim != kNoMan)
            next.remove(victim);
        next.blackToMove = 1 - us;
        const int from = b.square[man];
        if ((checked || typeOf(b.code[man]) == kKing ||
             geometry.line[size_t(ownKing)][size_t(from)]) &&
            inCheck(next, us))
            return;
        moves[count++] = Move{man, to, promotion, victim, doubleStep};
    };
    for (int i = 0; i < b.n; ++i) {
        const int code = b.code[i];
        if (colourOf(code) != us)
            continue;
        const int from = b.square[i], type = typeOf(code);
        if (type == kKing || type == kKnight) {
            uint64_t targets =
                (type == kKing ? geometry.king[size_t(from)] : geometry.knight[size_t(from)]) &
                ~own;
            for (; targets; targets &= targets - 1)
                add(i, __builtin_ctzll(targets), -1, false);
        } else if (type == kPawn) {
            const int step = us ? -8 : 8, lastRank = us ? 0 : 7, startRank = us ? 6 : 1;
            auto addPawn = [&](int to) {
                if (rankOf(to) != lastRank) {
                    add(i, to, -1, false);
                    return;
                }
                for (int t : {kQueen, kRook, kBishop, kKnight})
                    add(i, to, 6 * us + t, false);
            };
            const int one = from + step;
            if (!(occupied & bit(one))) {
                addPawn(one);
                if (rankOf(from) == startRank && !(occupied & bit(one + step)))
                    add(i, one + step, -1, true);
            }
            uint64_t captures =
                geometry.pawnAttacks[size_t(us)][size_t(from)] & b.occupiedBy(1 - us);
            for (; captures; captures &= captures - 1)
                addPawn(__builtin_ctzll(captures));
        } else {
            slide(type, from, occupied, [&](int to) {
                if (!(own & bit(to)))
                    add(i, to, -1, false);
            });
        }
    }
    return count;
}

int unMoves(const Board &b, UnMove *out) {
    const int mover = 1 - b.blackToMove;
    const uint64_t occupied = b.occupied();
    int count = 0;
    for (int i = 0; i < b.n; ++i) {
        const int code = b.code[i];
        if (colourOf(code) != mover)
            continue;
        const int to = b.square[i], type = typeOf(code);
        if (type == kKing || type == kKnight) {
            uint64_t origins =
                (type == kKing ? geometry.king[size_t(to)] : geometry.knight[size_t(to)]) &
                ~occupied;
            // Kings never stood side by side (such a pair has no index).
            if (type == kKing)
                origins &= ~geometry.king[size_t(b.kingSquare(1 - mover))];
            for (; origins; origins &= origins - 1)
                out[count++] = UnMove{i, __builtin_ctzll(origins), false};
        } else if (type == kPawn) {
            const int step = mover ? -8 : 8, firstRank = mover ? 6 : 1;
            const int from = to - step;
            if (rankOf(from) == 0 || rankOf(from) == 7 || (occupied & bit(from)))
                continue;
            out[count++] = UnMove{i, from, false};
            const int twoBack = from - step;
            if (rankOf(twoBack) == firstRank && !(occupied & bit(twoBack)))
                out[count++] = UnMove{i, twoBack, true};
        } else {
            slide(type, to, occupied, [&](int from) {
                if (!(occupied & bit(from)))
                    out[count++] = UnMove{i, from, false};
            });
        }
    }
    return count;
}

}  // namespace morvexil::builder::moves

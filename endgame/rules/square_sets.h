// Fixed square-set and distance tables of the probe board, computed at
// compile time. Bit i of a set stands for square i (a1 = 0 ... h8 = 63);
// loops over a set visit its squares lowest first.
#ifndef MORVEXIL_RULES_SQUARE_SETS_H
#define MORVEXIL_RULES_SQUARE_SETS_H

#include <array>
#include <bit>
#include <cstdint>

namespace morvexil {

using SquareSet = uint64_t;

// Square 28 (e4) has rank 28 >> 3 = 3 and file 28 & 7 = 4, both counted from 0.
constexpr int32_t rankOf(int32_t sq) { return sq >> 3; }
constexpr int32_t fileOf(int32_t sq) { return sq & 7; }
constexpr int32_t absDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// Lowest square of a non-empty set, and the set without it.
inline int32_t lowestSquare(SquareSet set) { return std::countr_zero(set); }
// An empty set stays empty, because 0 is ANDed with the wrapped value.
constexpr SquareSet withoutLowest(SquareSet set) { return set & (set - 1); }
inline int32_t popCount(SquareSet set) { return std::popcount(set); }

// Attack kinds: 0 king, 1 white pawn, 2 knight, 3 bishop, 4 rook, 5 queen,
// 6 black pawn.
inline constexpr int32_t kKingKind = 0, kWhitePawnKind = 1, kKnightKind = 2, kBishopKind = 3,
                         kRookKind = 4, kQueenKind = 5, kBlackPawnKind = 6;
// Codes 6 to 11 repeat the kinds of 0 to 5 except for the pawn, whose captures depend on its
// colour.
inline constexpr std::array<int32_t, 12> kKindOfCode = {0, 1, 2, 3, 4, 5, 0, 6, 2, 3, 4, 5};

namespace detail {

// File and rank are tested separately, so a step off the h-file cannot reappear on the a-file.
constexpr bool onBoard(int32_t file, int32_t rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Single steps that stay on the board. From a1 just two of the eight knight jumps survive: c2 (10)
// and b3 (17).
constexpr SquareSet steps(int32_t sq, const int32_t (*deltas)[2], int32_t n) {
    SquareSet set = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t f = fileOf(sq) + deltas[i][0], r = rankOf(sq) + deltas[i][1];
        if (onBoard(f, r))
            set |= SquareSet{1} << (r * 8 + f);
    }
    return set;
}

// Runs each direction to the edge as if the board were empty; the starting square is not included.
constexpr SquareSet rays(int32_t sq, const int32_t (*dirs)[2], int32_t n) {
    SquareSet set = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t f = fileOf(sq) + dirs[i][0], r = rankOf(sq) + dirs[i][1];
        for (; onBoard(f, r); f += dirs[i][0], r += dirs[i][1])
            set |= SquareSet{1} << (r * 8 + f);
    }
    return set;
}

// Offsets here and below are {file, rank}.
inline constexpr int32_t kKingSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                             {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
inline constexpr int32_t kKnightJumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                               {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
inline constexpr int32_t kDiagonals[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
inline constexpr int32_t kLines[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
inline constexpr int32_t kWhitePawnCaptures[2][2] = {{-1, 1}, {1, 1}};
inline constexpr int32_t kBlackPawnCaptures[2][2] = {{-1, -1}, {1, -1}};

constexpr auto makeEmptyAttacks() {
    std::array<std::array<SquareSet, 64>, 7> t{};
    for (int32_t sq = 0; sq < 64; ++sq) {
        t[kKingKind][sq] = steps(sq, kKingSteps, 8);
        // Pawn entries hold capture squares only, not forward moves, and are filled for all 64
        // squares.
        t[kWhitePawnKind][sq] = steps(sq, kWhitePawnCaptures, 2);
        t[kKnightKind][sq] = steps(sq, kKnightJumps, 8);
        t[kBishopKind][sq] = rays(sq, kDiagonals, 4);
        t[kRookKind][sq] = rays(sq, kLines, 4);
        // Must follow the bishop and rook entries it is built from.
        t[kQueenKind][sq] = t[kBishopKind][sq] | t[kRookKind][sq];
        t[kBlackPawnKind][sq] = steps(sq, kBlackPawnCaptures, 2);
    }
    return t;
}

// t[a][b] holds the squares behind b as seen from a, up to the edge. For a1 and c3 these are d4 to
// h8. Taking them away from a slider's rays leaves what it reaches when b is occupied. Squares not
// on a common line give the empty set.
constexpr auto makeBeyond() {
    std::array<std::array<SquareSet, 64>, 64> t{};
    for (int32_t a = 0; a < 64; ++a) {
        for (int32_t b = 0; b < 64; ++b) {
            // Needed for the loop below: equal squares would give a step of 0, and it would never
            // leave the board.
            if (a == b)
                continue;
            int32_t df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
            bool line = df == 0 || dr == 0 || absDiff(df, 0) == absDiff(dr, 0);
            if (!line)
                continue;
            int32_t sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            SquareSet set = 0;
            for (int32_t f = fileOf(b) + sf, r = rankOf(b) + sr; onBoard(f, r); f += sf, r += sr)
                set |= SquareSet{1} << (r * 8 + f);
            t[a][b] = set;
        }
    }
    return t;
}

constexpr auto makeRankSquares() {
    std::array<SquareSet, 8> t{};
    for (int32_t r = 0; r < 8; ++r)
        t[r] = SquareSet{0xFF} << (8 * r);
    return t;
}

constexpr auto makeFileSquares() {
    std::array<SquareSet, 8> t{};
    for (int32_t f = 0; f < 8; ++f)
        t[f] = SquareSet{0x0101010101010101} << f;
    return t;
}

// up: excluded squares lie on higher ranks; otherwise on lower ranks.
constexpr auto makeOutsideFront(bool up) {
    // Each set is the whole board without the squares ahead on the same and the neighbouring
    // files. For e4 looking up, the twelve squares d5 to f8 are missing; on an edge file only two
    // files are cut out.
    std::array<SquareSet, 64> t{};
    for (int32_t sq = 0; sq < 64; ++sq) {
        // Squares on the first and last rank keep the empty set, not a full board.
        if (rankOf(sq) == 0 || rankOf(sq) == 7)
            continue;
        SquareSet keep = 0;
        for (int32_t x = 0; x < 64; ++x) {
            bool nearFile = absDiff(fileOf(x), fileOf(sq)) <= 1;
            bool ahead = up ? rankOf(x) > rankOf(sq) : rankOf(x) < rankOf(sq);
            if (!(nearFile && ahead))
                keep |= SquareSet{1} << x;
        }
        t[sq] = keep;
    }
    return t;
}

// Index of a pair of squares in the 256-entry distance tables.
constexpr int32_t pairSlot(int32_t a, int32_t b) {
    // A rank counts 16 while files differ by at most 7, so different displacements get different
    // slots. The offset keeps the result positive: a1 to h8 gives 17, equal squares 136, and h8 to
    // a1 gives 255.
    return (16 * rankOf(a) + fileOf(a)) - (16 * rankOf(b) + fileOf(b)) + 136;
}

// Stores the larger of the file and rank distances, which is the number of king moves, or the
// smaller one when `longer` is false. Pairs that share a slot have the same displacement, so they
// write the same value. For a1 and c2 the two tables hold 2 and 1.
constexpr auto makeKingDistance(bool longer) {
    std::array<int8_t, 256> t{};
    for (int32_t a = 0; a < 64; ++a)
        for (int32_t b = 0; b < 64; ++b) {
            int32_t df = absDiff(fileOf(a), fileOf(b)), dr = absDiff(rankOf(a), rankOf(b));
            t[pairSlot(a, b)] =
                static_cast<int8_t>(longer ? (df > dr ? df : dr) : (df < dr ? df : dr));
        }
    return t;
}

// Knight moves between two squares of an empty board. The table is indexed
// by the displacement only, so each entry holds the fewest moves over all
// placements of that displacement (the corners' detours do not count).
constexpr auto makeKnightDistance() {
    std::array<int8_t, 256> t{};
    // 127 marks a slot that no pair has reached and is larger than any real distance.
    for (auto &v : t)
        v = 127;
    for (int32_t a = 0; a < 64; ++a) {
        std::array<int8_t, 64> dist{};
        for (auto &v : dist)
            v = -1;
        // A breadth-first search from `a`. A square is queued only when first reached, so 64
        // places are enough.
        std::array<int32_t, 64> queue{};
        int32_t head = 0, tail = 0;
        dist[a] = 0;
        queue[tail++] = a;
        while (head < tail) {
            int32_t s = queue[head++];
            SquareSet next = steps(s, kKnightJumps, 8);
            for (int32_t x = 0; x < 64; ++x)
                if (((next >> x) & 1) && dist[x] < 0) {
                    dist[x] = static_cast<int8_t>(dist[s] + 1);
                    queue[tail++] = x;
                }
        }
        // A knight reaches all squares, so dist[b] is no longer -1 here. From a1 to b2 takes 4
        // moves but from d4 to e5 only 2, and their common slot keeps 2.
        for (int32_t b = 0; b < 64; ++b)
            if (dist[b] < t[pairSlot(a, b)])
                t[pairSlot(a, b)] = dist[b];
    }
    // Slots that belong to no displacement end up as 0.
    for (auto &v : t)
        if (v == 127)
            v = 0;
    return t;
}

// The smaller of the distances to the nearest side edge and the nearest end rank: 1 for b4.
constexpr auto makeEdgeDistance() {
    std::array<int8_t, 64> t{};
    for (int32_t sq = 0; sq < 64; ++sq) {
        int32_t f = fileOf(sq) < 7 - fileOf(sq) ? fileOf(sq) : 7 - fileOf(sq);
        int32_t r = rankOf(sq) < 7 - rankOf(sq) ? rankOf(sq) : 7 - rankOf(sq);
        t[sq] = static_cast<int8_t>(f < r ? f : r);
    }
    return t;
}

// The larger of the two, which is the number of king moves to the nearest corner: 3 for b4.
constexpr auto makeCornerDistance() {
    std::array<int8_t, 64> t{};
    for (int32_t sq = 0; sq < 64; ++sq) {
        int32_t f = fileOf(sq) < 7 - fileOf(sq) ? fileOf(sq) : 7 - fileOf(sq);
        int32_t r = rankOf(sq) < 7 - rankOf(sq) ? rankOf(sq) : 7 - rankOf(sq);
        t[sq] = static_cast<int8_t>(f > r ? f : r);
    }
    return t;
}

}  // namespace detail

// squareBit[64] is the empty set, so "no square" never tests as a member.
inline constexpr auto squareBit = [] {
    // std::countr_zero gives 64 for an empty set, so the result of lowestSquare can index this
    // table even then.
    std::array<SquareSet, 65> t{};
    for (int32_t sq = 0; sq < 64; ++sq)
        t[sq] = SquareSet{1} << sq;
    return t;
}();

inline constexpr auto emptyAttacks = detail::makeEmptyAttacks();
// The order of the indices matters: first the square looked from, then the one looked past.
inline constexpr auto beyond = detail::makeBeyond();
inline constexpr auto rankSquares = detail::makeRankSquares();
inline constexpr auto fileSquares = detail::makeFileSquares();
inline constexpr auto outsideFrontUp = detail::makeOutsideFront(true);
inline constexpr auto outsideFrontDown = detail::makeOutsideFront(false);
inline constexpr auto kingDistanceTable = detail::makeKingDistance(true);
inline constexpr auto minDistanceTable = detail::makeKingDistance(false);
inline constexpr auto knightDistanceTable = detail::makeKnightDistance();
inline constexpr auto edgeDistance = detail::makeEdgeDistance();
inline constexpr auto cornerDistance = detail::makeCornerDistance();

// Distances between two squares of the board (both 0..63).
constexpr int32_t kingDistance(int32_t a, int32_t b) {
    // Both arguments must be real squares: 64 against a1 would give slot 264, beyond the table.
    return kingDistanceTable[detail::pairSlot(a, b)];
}
constexpr int32_t minDistance(int32_t a, int32_t b) {
    return minDistanceTable[detail::pairSlot(a, b)];
}
constexpr int32_t knightDistance(int32_t a, int32_t b) {
    return knightDistanceTable[detail::pairSlot(a, b)];
}

constexpr SquareSet kFileA = fileSquares[0], kFileH = fileSquares[7];

// Squares one king step away from some square of the set.
constexpr SquareSet kingSpread(SquareSet set) {
    // Shifting by one moves an h-file square onto the a-file of the next rank, and the other way
    // round; the masks remove these.
    SquareSet side = ((set << 1) & ~kFileA) | ((set >> 1) & ~kFileH);
    // The set itself is included here so that the rank shifts also give the squares straight above
    // and below. For a1 the row is a1 and b1, and the result is b1, a2 and b2.
    SquareSet row = set | side;
    return (side | (row << 8) | (row >> 8));
}

// Squares one knight jump away from some square of the set.
constexpr SquareSet knightSpread(SquareSet set) {
    // A shift by two can wrap onto two files, so two have to be masked.
    constexpr SquareSet notA = ~fileSquares[0], notAB = ~(fileSquares[0] | fileSquares[1]);
    constexpr SquareSet notH = ~fileSquares[7], notGH = ~(fileSquares[6] | fileSquares[7]);
    SquareSet one = ((set << 1) & notA) | ((set >> 1) & notH);
    SquareSet two = ((set << 2) & notAB) | ((set >> 2) & notGH);
    // One file sideways goes with two ranks, two files with one rank. For a1 that gives b3 and c2;
    // squares shifted past the first or last rank drop out of the word.
    return (one << 16) | (one >> 16) | (two << 8) | (two >> 8);
}

}  // namespace morvexil

#endif  // MORVEXIL_RULES_SQUARE_SETS_H

#include "store/canonical.h"

#include <algorithm>
#include <utility>

namespace morvexil {

namespace {

// Squares a pawn can stand on (ranks 2..7) and its combinations.
constexpr uint64_t kPawnSquares = 48;
constexpr uint64_t kPawnPairs = 1128;     // C(48, 2)
constexpr uint64_t kPawnTriples = 17296;  // C(48, 3)
constexpr uint64_t kManPairs = 2016;      // C(64, 2)
constexpr uint64_t kManTriples = 41664;   // C(64, 3)
constexpr uint64_t kEnPassantPairs = 14;  // adjacent file pairs of capturer and victim

// Both functions give 0 when n is too small: the factor that wraps below zero is multiplied by a
// zero factor.
constexpr uint64_t choose2(uint64_t n) { return n * (n - 1) / 2; }
constexpr uint64_t choose3(uint64_t n) { return n * (n - 1) * (n - 2) / 6; }

// The same value for both orders of two different squares.
constexpr uint64_t pairIndex(uint64_t a, uint64_t b) {
    // Squares 5 and 2 give choose2(5) + 2 = 12 in either order. Equal squares would collide with
    // another pair: 3 and 3 give 6, as do 4 and 0.
    return a > b ? choose2(a) + b : choose2(b) + a;
}

// Takes its squares in any order, which matters for pawns, whose lists are no longer sorted once a
// pawn was moved to the front. Squares 7, 4 and 2 give 35 + 6 + 2 = 43.
constexpr uint64_t tripleIndex(uint64_t a, uint64_t b, uint64_t c) {
    if (a >= b && a >= c)
        return choose3(a) + pairIndex(b, c);
    if (b >= a && b >= c)
        return choose3(b) + pairIndex(a, c);
    return choose3(c) + pairIndex(a, b);
}

constexpr int32_t fileOf(int32_t s) { return s & 7; }

// Placements of n pawns of one side.
uint64_t pawnFactor(int32_t n) {
    uint64_t f = 1;
    for (int32_t i = 0; i < n / 3; ++i)
        f *= kPawnTriples;
    // Indexed by the men left over after the groups of three. Four pawns count 17296 * 48
    // placements, just as encodePawns multiplies them.
    static constexpr uint64_t rest[3] = {1, kPawnSquares, kPawnPairs};
    return f * rest[n % 3];
}

// Placements of n men of one non-pawn code.
uint64_t manFactor(int32_t n) {
    uint64_t f = 1;
    for (int32_t i = 0; i < n / 3; ++i)
        f *= kManTriples;
    static constexpr uint64_t rest[3] = {1, 64, kManPairs};
    return f * rest[n % 3];
}

// Encodes p[first..n-1] from the end backwards, in threes, then a pair or one.
uint64_t encodePawns(uint64_t value, const int32_t *p, int32_t first, int32_t n) {
    // Subtracting 8 maps squares 8..55 to 0..47. With first = 1 the leading pawn is left out,
    // since an en-passant index names it otherwise.
    int32_t j = n - 1;
    while (j - first + 1 >= 3) {
        value = value * kPawnTriples + tripleIndex(p[j] - 8, p[j - 1] - 8, p[j - 2] - 8);
        j -= 3;
    }
    if (j - first + 1 == 2)
        value = value * kPawnPairs + pairIndex(p[first + 1] - 8, p[first] - 8);
    else if (j - first + 1 == 1)
        value = value * kPawnSquares + uint64_t(p[first] - 8);
    return value;
}

// Like encodePawns, but it takes s[j] as the largest of its three squares, so the list must be
// sorted ascending. Two men on 3 and 10 add 45 + 3 = 48 to value * 2016.
uint64_t encodeMen(uint64_t value, const int32_t *s, int32_t n) {
    int32_t j = n - 1;
    while (j + 1 >= 3) {
        value = value * kManTriples + choose3(uint64_t(s[j])) + pairIndex(s[j - 1], s[j - 2]);
        j -= 3;
    }
    if (j + 1 == 2)
        value = value * kManPairs + pairIndex(s[0], s[1]);
    else if (j + 1 == 1)
        value = value * 64 + uint64_t(s[0]);
    return value;
}

bool hasPawns(const ProbeBoard &b) { return b.counts[kWhitePawn] + b.counts[kBlackPawn] > 0; }

// The mirror lets canonicalize look up the kings as they will stand after an exchange of colours,
// before any square is rewritten.
const KingPairEntry &kingPair(const ProbeBoard &b, int32_t mirror) {
    int32_t entry = ((b.squares[kWhiteKing][0] ^ mirror) & 63) * 64 +
                    ((b.squares[kBlackKing][0] ^ mirror) & 63);
    return hasPawns(b) ? pawnKingPairs[entry] : pawnlessKingPairs[entry];
}

// tableIndex encodes the men in this order, so changing it would change the index of stored
// positions.
constexpr int32_t kOtherCodes[8] = {kWhiteKnight, kWhiteBishop, kWhiteRook, kWhiteQueen,
                                    kBlackKnight, kBlackBishop, kBlackRook, kBlackQueen};

uint64_t pawnSpace(const ProbeBoard &b) {
    int32_t w = b.counts[kWhitePawn], k = b.counts[kBlackPawn];
    uint64_t size = pawnFactor(w) * pawnFactor(k);
    // En-passant positions add 14 pawn pairs times the placements of the remaining pawns. One pawn
    // each gives 48 * 48 + 14 = 2318.
    if (w > 0 && k > 0)
        size += kEnPassantPairs * pawnFactor(w - 1) * pawnFactor(k - 1);
    return size;
}

uint64_t otherMenSpace(const ProbeBoard &b) {
    uint64_t size = 1;
    for (int32_t code : kOtherCodes)
        size *= manFactor(b.counts[code]);
    return size;
}

// Moves the entry at position i of a list to the front.
void moveToFront(int32_t *list, int32_t i) { std::swap(list[0], list[i]); }

}  // namespace

int32_t compareMaterial(const ProbeBoard &b) {
    int32_t white = 0, black = 0;
    for (int32_t code = kWhitePawn; code <= kWhiteQueen; ++code)
        white += b.counts[code];
    for (int32_t code = kBlackPawn; code <= kBlackQueen; ++code)
        black += b.counts[code];
    if (black != white)
        return black - white;
    // With equal numbers of men the first difference decides, going from queens down to pawns.
    for (int32_t type = 5; type >= 1; --type) {
        int32_t d = b.counts[type + 6] - b.counts[type];
        if (d != 0)
            return d;
    }
    return 0;
}

bool canonicalize(ProbeBoard &b) {
    b.equalMaterial = 0;
    int32_t c = compareMaterial(b);
    if (c == 0) {
        c = b.blackToMove;
        b.equalMaterial = 1;
    }
    const bool exchanged = c >= 1;
    int32_t mirror = 0;
    if (exchanged) {
        b.blackToMove = 1 - b.blackToMove;
        for (int32_t code = 0; code < 6; ++code) {
            std::swap(b.counts[code], b.counts[code + 6]);
            for (int32_t i = 0; i < kMaxMenPerCode; ++i)
                std::swap(b.squares[code][i], b.squares[code + 6][i]);
        }
        mirror = 56;
    }

    const int32_t code = kingPair(b, mirror).symmetry;
    if (code != mirror) {
        for (int32_t pc = 0; pc < kPieceCodes; ++pc)
            for (int32_t i = 0; i < b.counts[pc]; ++i)
                b.squares[pc][i] = transformSquare(b.squares[pc][i] ^ mirror, code);
    }
    for (int32_t pc = 0; pc < kPieceCodes; ++pc)
        std::sort(b.squares[pc], b.squares[pc] + b.counts[pc]);

    if (b.epSquare != kNoSquare) {
        const int32_t ep = transformSquare(b.epSquare ^ mirror, code);
        b.epSquare = ep;
        // The capturing pawn leads its list and the pawn that just made the
        // double step leads the other, so the index can name the pair.
        const bool whiteMoves = b.blackToMove == 0;
        const int32_t behind = whiteMoves ? ep - 8 : ep + 8;
        int32_t *movers = b.squares[whiteMoves ? kWhitePawn : kBlackPawn];
        const int32_t moverCount = b.counts[whiteMoves ? kWhitePawn : kBlackPawn];
        for (int32_t i = 0; i < moverCount; ++i) {
            if ((fileOf(ep) > 0 && movers[i] == behind - 1) ||
                (fileOf(ep) < 7 && movers[i] == behind + 1)) {
                moveToFront(movers, i);
                break;
            }
        }
        int32_t *victims = b.squares[whiteMoves ? kBlackPawn : kWhitePawn];
        const int32_t victimCount = b.counts[whiteMoves ? kBlackPawn : kWhitePawn];
        for (int32_t i = 0; i < victimCount; ++i) {
            if (victims[i] == behind) {
                moveToFront(victims, i);
                break;
            }
        }
    }
    return exchanged;
}

// Needs a board that went through canonicalize, which builds the king tables and sorts the lists.
// Kings on adjacent squares have no index.
uint64_t tableIndex(const ProbeBoard &b) {
    const bool pawns = hasPawns(b);
    const uint64_t kingPairs = pawns ? kPawnKingPairs : kPawnlessKingPairs;
    const uint64_t k = uint64_t(uint16_t(kingPair(b, 0).index));
    uint64_t index = uint64_t(b.blackToMove ? 1 : 0) * kingPairs + k;

    const int32_t w = b.counts[kWhitePawn], n = b.counts[kBlackPawn];
    const int32_t *wp = b.squares[kWhitePawn], *bp = b.squares[kBlackPawn];
    uint64_t pawnValue;
    if (b.epSquare == kNoSquare || w == 0 || n == 0) {
        pawnValue = encodePawns(0, wp, 0, w);
        pawnValue = encodePawns(pawnValue, bp, 0, n);
    } else {
        // Numbers the adjacent file pairs 0..13: White's file alone when Black's pawn is on the
        // lower file or White is on the a-file, otherwise plus 7. White on file 4 gives 4 against
        // file 3 and 11 against file 5.
        uint64_t e = uint64_t(fileOf(wp[0]));
        if (e > 0 && uint64_t(fileOf(bp[0])) > e)
            e += 7;
        pawnValue = encodePawns(e, wp, 1, w);
        pawnValue = encodePawns(pawnValue, bp, 1, n);
        // Moves the value past all plain pawn placements, into the range that pawnSpace adds for
        // en passant.
        pawnValue += pawnFactor(w) * pawnFactor(n);
    }
    index = index * pawnSpace(b) + pawnValue;

    for (int32_t code : kOtherCodes)
        index = encodeMen(index, b.squares[code], b.counts[code]);
    return index;
}

uint64_t tableSize(const ProbeBoard &b) {
    const uint64_t kingPairs = hasPawns(b) ? kPawnKingPairs : kPawnlessKingPairs;
    // The 2 stands for the side to move. Canonical boards of equal material have White to move and
    // so use the lower half.
    return 2 * kingPairs * pawnSpace(b) * otherMenSpace(b);
}

}  // namespace morvexil

#include "builder/material_index.h"

#include <algorithm>
#include <utility>

#include "store/canonical.h"

namespace morvexil::builder {
namespace {

constexpr uint64_t kPawnSquares = 48, kPawnPairs = 1128, kPawnTriples = 17296;
constexpr uint64_t kManPairs = 2016, kManTriples = 41664;
constexpr uint64_t kEnPassantPairs = 14;
constexpr int kWhitePawnCode = 1, kBlackPawnCode = 7, kWhiteKingCode = 0, kBlackKingCode = 6;
constexpr int kOtherCodes[8] = {2, 3, 4, 5, 8, 9, 10, 11};
// The long diagonal a1-h8, the axis of the transposing symmetry.
constexpr int kTranspose = 64;

constexpr uint64_t choose2(uint64_t n) { return n * (n - 1) / 2; }
constexpr uint64_t choose3(uint64_t n) { return n * (n - 1) * (n - 2) / 6; }
constexpr uint64_t pairIndex(uint64_t a, uint64_t b) {
    return a > b ? choose2(a) + b : choose2(b) + a;
}
constexpr int fileOf(int s) { return s & 7; }
constexpr int rankOf(int s) { return s >> 3; }
constexpr bool onLongDiagonal(int s) { return fileOf(s) == rankOf(s); }

uint64_t pawnFactor(int n) {
    static constexpr uint64_t f[4] = {1, kPawnSquares, kPawnPairs, kPawnTriples};
    return f[n];
}
uint64_t manFactor(int n) {
    static constexpr uint64_t f[4] = {1, 64, kManPairs, kManTriples};
    return f[n];
}

// Combinations back to squares, ascending: every pair and triple of the
// 64 squares (those of the pawn squares are the ones below 48).
struct Combinations {
    std::vector<std::array<uint8_t, 2>> pairs;
    std::vector<std::array<uint8_t, 3>> triples;
    Combinations() : pairs(kManPairs), triples(kManTriples) {
        for (int hi = 1; hi < 64; ++hi)
            for (int lo = 0; lo < hi; ++lo)
                pairs[pairIndex(uint64_t(hi), uint64_t(lo))] = {uint8_t(lo), uint8_t(hi)};
        for (int c = 2; c < 64; ++c)
            for (int b = 1; b < c; ++b)
                for (int a = 0; a < b; ++a)
                    triples[choose3(uint64_t(c)) + pairIndex(uint64_t(b), uint64_t(a))] = {
                        uint8_t(a), uint8_t(b), uint8_t(c)};
    }
};
const Combinations &combinations() {
    static const Combinations c;
    return c;
}

// One code's list (from `first` on) as the library encodes it: the highest
// three first while three remain, then a pair or a single man.
uint64_t encodeList(uint64_t value, const int *s, int first, int n, int offset) {
    int j = n - 1;
    while (j - first + 1 >= 3) {
        const uint64_t a = uint64_t(s[j] - offset), b = uint64_t(s[j - 1] - offset),
                       c = uint64_t(s[j - 2] - offset);
        const uint64_t hi = std::max({a, b, c});
        const uint64_t rest = hi == a   ? pairIndex(b, c)
                              : hi == b ? pairIndex(a, c)
                                        : pairIndex(a, b);
        value = value * (offset ? kPawnTriples : kManTriples) + choose3(hi) + rest;
        j -= 3;
    }
    if (j - first + 1 == 2)
        value = value * (offset ? kPawnPairs : kManPairs) +
                pairIndex(uint64_t(s[first + 1] - offset), uint64_t(s[first] - offset));
    else if (j - first + 1 == 1)
        value = value * (offset ? kPawnSquares : 64) + uint64_t(s[first] - offset);
    return value;
}

// The squares of n men (n <= 3) from their combination, ascending.
void decodeList(uint64_t value, int n, int offset, int *out) {
    const Combinations &c = combinations();
    if (n == 1) {
        out[0] = int(value) + offset;
    } else if (n == 2) {
        out[0] = c.pairs[value][0] + offset;
        out[1] = c.pairs[value][1] + offset;
    } else if (n == 3) {
        for (int k = 0; k < 3; ++k)
            out[k] = c.triples[value][size_t(k)] + offset;
    }
}

void sortSmall(int *s, int n) {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && s[j] < s[j - 1]; --j)
            std::swap(s[j], s[j - 1]);
}

}  // namespace

MaterialIndex::MaterialIndex(const Material &canonical) : material_(canonical) {
    combinations();
    for (int code : material_.codes)
        ++counts_[code];
    pawns_ = counts_[kWhitePawnCode] + counts_[kBlackPawnCode] > 0;
    equal_ = true;
    for (int t = 1; t < 6; ++t)
        equal_ = equal_ && counts_[t] == counts_[t + 6];
    kingPairs_ = uint64_t(pawns_ ? kPawnKingPairs : kPawnlessKingPairs);
    const int w = counts_[kWhitePawnCode], b = counts_[kBlackPawnCode];
    pawnFactor_[0] = pawnFactor(w);
    pawnFactor_[1] = pawnFactor(b);
    plainPawnSpace_ = pawnFactor_[0] * pawnFactor_[1];
    pawnSpace_ = plainPawnSpace_;
    if (w > 0 && b > 0) {
        enPassantFactor_[0] = pawnFactor(w - 1);
        enPassantFactor_[1] = pawnFactor(b - 1);
        pawnSpace_ += kEnPassantPairs * enPassantFactor_[0] * enPassantFactor_[1];
    }
    uint64_t others = 1;
    for (int code : kOtherCodes)
        if (counts_[code] > 0) {
            others_.emplace_back(code, manFactor(counts_[code]));
            others *= manFactor(counts_[code]);
        }
    size_ = 2 * kingPairs_ * pawnSpace_ * others;

    kings_.assign(size_t(kingPairs_), {0, 0});
    const KingPairEntry *table = pawns_ ? pawnKingPairs : pawnlessKingPairs;
    for (int e = 0; e < 4096; ++e)
        if (table[e].index >= 0 && table[e].symmetry == 0)
            kings_[size_t(table[e].index)] = {uint8_t(e / 64), uint8_t(e % 64)};
    int man = 0;
    for (int code = 0; code < 12; ++code) {
        firstMan_[code] = man;
        man += counts_[code];
    }
}

bool MaterialIndex::decode(uint64_t index, IndexedPosition &p) const {
    Lists l{};
    for (int code = 0; code < 12; ++code)
        l.count[code] = uint8_t(counts_[code]);
    for (auto it = others_.rbegin(); it != others_.rend(); ++it) {
        decodeList(index % it->second, counts_[it->first], 0, l.squares[it->first]);
        index /= it->second;
    }
    uint64_t pawnValue = index % pawnSpace_;
    index /= pawnSpace_;
    p.blackToMove = int(index / kingPairs_);
    const auto &kings = kings_[size_t(index % kingPairs_)];
    l.squares[kWhiteKingCode][0] = kings[0];
    l.squares[kBlackKingCode][0] = kings[1];
    const int w = counts_[kWhitePawnCode], b = counts_[kBlackPawnCode];
    p.epSquare = 64;
    if (pawnValue < plainPawnSpace_) {
        decodeList(pawnValue % pawnFactor_[1], b, 8, l.squares[kBlackPawnCode]);
        decodeList(pawnValue / pawnFactor_[1], w, 8, l.squares[kWhitePawnCode]);
    } else {
        pawnValue -= plainPawnSpace_;
        decodeList(pawnValue % enPassantFactor_[1], b - 1, 8, l.squares[kBlackPawnCode] + 1);
        pawnValue /= enPassantFactor_[1];
        decodeList(pawnValue % enPassantFactor_[0], w - 1, 8, l.squares[kWhitePawnCode] + 1);
        const int e = int(pawnValue / enPassantFactor_[0]);
        // e names the white pawn's file and on which side the black one
        // stands (0..7 on its left, a-pawn excepted; 8..13 on its right).
        const int whiteFile = e <= 7 ? e : e - 7;
        const int blackFile = e == 0 ? 1 : e <= 7 ? e - 1 : e - 7 + 1;
        // White captures on the fifth rank, Black on the fourth; the pawn
        // that made the double step stands beside the capturer.
        const int rank = p.blackToMove ? 3 : 4;
        l.squares[kWhitePawnCode][0] = 8 * rank + whiteFile;
        l.squares[kBlackPawnCode][0] = 8 * rank + blackFile;
        const int victim =
            p.blackToMove ? l.squares[kWhitePawnCode][0] : l.squares[kBlackPawnCode][0];
        p.epSquare = p.blackToMove ? victim - 8 : victim + 8;
    }
    uint64_t occupied = 0;
    for (int code = 0; code < 12; ++code)
        for (int k = 0; k < counts_[code]; ++k) {
            const int s = l.squares[code][k];
            if (occupied >> s & 1)
                return false;
            occupied |= uint64_t(1) << s;
            p.squares[firstMan_[code] + k] = s;
        }
    return true;
}

uint64_t MaterialIndex::indexOf(const Lists &l, int blackToMove, int epSquare) const {
    const KingPairEntry *table = pawns_ ? pawnKingPairs : pawnlessKingPairs;
    const int kingEntry = l.squares[kWhiteKingCode][0] * 64 + l.squares[kBlackKingCode][0];
    uint64_t index =
        uint64_t(blackToMove) * kingPairs_ + uint64_t(uint16_t(table[kingEntry].index));
    const int w = l.count[kWhitePawnCode], b = l.count[kBlackPawnCode];
    const int *wp = l.squares[kWhitePawnCode], *bp = l.squares[kBlackPawnCode];
    uint64_t pawnValue;
    if (epSquare == 64 || w == 0 || b == 0) {
        pawnValue = encodeList(encodeList(0, wp, 0, w, 8), bp, 0, b, 8);
    } else {
        uint64_t e = uint64_t(fileOf(wp[0]));
        if (e > 0 && uint64_t(fileOf(bp[0])) > e)
            e += 7;
        pawnValue = plainPawnSpace_ + encodeList(encodeList(e, wp, 1, w, 8), bp, 1, b, 8);
    }
    index = index * pawnSpace_ + pawnValue;
    for (const auto &[code, factor] : others_)
        index = encodeList(index, l.squares[code], 0, l.count[code], 0);
    return index;
}

uint64_t MaterialIndex::encode(const int *codes, const int *squares, int men, int blackToMove,
                               int epSquare, bool tieBreak) const {
    Lists l;
    std::fill(std::begin(l.count), std::end(l.count), uint8_t(0));
    for (int i = 0; i < men; ++i)
        l.squares[codes[i]][l.count[codes[i]]++] = squares[i];
    // The stronger side becomes White; with equal material the side to move.
    bool asListed = true;
    for (int t = 1; t < 6; ++t)
        asListed = asListed && l.count[t] == counts_[t];
    const bool exchange = !asListed || (equal_ && blackToMove);
    int mirror = 0;
    if (exchange) {
        for (int code = 0; code < 6; ++code) {
            std::swap(l.count[code], l.count[code + 6]);
            for (int k = 0; k < 4; ++k)
                std::swap(l.squares[code][k], l.squares[code + 6][k]);
        }
        blackToMove = 1 - blackToMove;
        mirror = 56;
    }
    const KingPairEntry *table = pawns_ ? pawnKingPairs : pawnlessKingPairs;
    const int kingEntry = ((l.squares[kWhiteKingCode][0] ^ mirror) & 63) * 64 +
                          ((l.squares[kBlackKingCode][0] ^ mirror) & 63);
    const int symmetry = table[kingEntry].symmetry;
    if (symmetry != mirror) {
        for (int code = 0; code < 12; ++code)
            for (int k = 0; k < l.count[code]; ++k)
                l.squares[code][k] = transformSquare(l.squares[code][k] ^ mirror, symmetry);
    }
    for (int code = 0; code < 12; ++code)
        if (l.count[code] > 1)
            sortSmall(l.squares[code], l.count[code]);
    if (epSquare != 64) {
        const int ep = transformSquare(epSquare ^ mirror, symmetry);
        epSquare = ep;
        const bool whiteMoves = blackToMove == 0;
        const int behind = whiteMoves ? ep - 8 : ep + 8;
        int *movers = l.squares[whiteMoves ? kWhitePawnCode : kBlackPawnCode];
        const int moverCount = l.count[whiteMoves ? kWhitePawnCode : kBlackPawnCode];
        for (int i = 0; i < moverCount; ++i)
            if ((fileOf(ep) > 0 && movers[i] == behind - 1) ||
                (fileOf(ep) < 7 && movers[i] == behind + 1)) {
                std::swap(movers[0], movers[i]);
                break;
            }
        int *victims = l.squares[whiteMoves ? kBlackPawnCode : kWhitePawnCode];
        const int victimCount = l.count[whiteMoves ? kBlackPawnCode : kWhitePawnCode];
        for (int i = 0; i < victimCount; ++i)
            if (victims[i] == behind) {
                std::swap(victims[0], victims[i]);
                break;
            }
    }
    const uint64_t index = indexOf(l, blackToMove, epSquare);
    if (!tieBreak || pawns_ || !onLongDiagonal(l.squares[kWhiteKingCode][0]) ||
        !onLongDiagonal(l.squares[kBlackKingCode][0]))
        return index;
    for (const auto &entry : others_) {
        const int code = entry.first;
        for (int k = 0; k < l.count[code]; ++k)
            l.squares[code][k] = transformSquare(l.squares[code][k], kTranspose);
        sortSmall(l.squares[code], l.count[code]);
    }
    return std::min(index, indexOf(l, blackToMove, epSquare));
}

bool MaterialIndex::isCanonical(uint64_t index, bool tieBreak) const {
    IndexedPosition p;
    return decode(index, p) && encode(p, tieBreak) == index;
}

}  // namespace morvexil::builder

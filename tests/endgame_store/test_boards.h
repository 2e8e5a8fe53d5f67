// Small helpers to set up probe boards in the store's tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "rules/probe_board.h"

namespace morvexil::test {

struct Man {
    int32_t code;
    int32_t square;
};

inline ProbeBoard boardOf(std::initializer_list<Man> men, int32_t ep = kNoSquare, int32_t btm = 0) {
    ProbeBoard b;
    std::memset(&b, 0, sizeof b);
    for (const Man &m : men)
        b.squares[m.code][b.counts[m.code]++] = m.square;
    b.epSquare = ep;
    b.blackToMove = btm;
    return b;
}

inline ProbeBoard boardOf(const std::vector<Man> &men, int32_t ep = kNoSquare, int32_t btm = 0) {
    ProbeBoard b;
    std::memset(&b, 0, sizeof b);
    for (const Man &m : men)
        b.squares[m.code][b.counts[m.code]++] = m.square;
    b.epSquare = ep;
    b.blackToMove = btm;
    return b;
}

// The same position with colours exchanged: codes to the other colour,
// squares mirrored rank-wise, the other side to move.
inline ProbeBoard colourMirror(const ProbeBoard &b) {
    ProbeBoard m;
    std::memset(&m, 0, sizeof m);
    for (int32_t code = 0; code < kPieceCodes; ++code) {
        const int32_t other = code < 6 ? code + 6 : code - 6;
        for (int32_t i = 0; i < b.counts[code]; ++i)
            m.squares[other][m.counts[other]++] = b.squares[code][i] ^ 56;
    }
    m.epSquare = b.epSquare == kNoSquare ? kNoSquare : (b.epSquare ^ 56);
    m.blackToMove = 1 - b.blackToMove;
    return m;
}

// Every man's square (and the en-passant square) through a symmetry code.
inline ProbeBoard transformed(const ProbeBoard &b, int32_t code) {
    auto t = [code](int32_t s) {
        s ^= code & 63;
        if (code & 64)
            s = (s >> 3) + 8 * (s & 7);
        return s;
    };
    ProbeBoard m = b;
    for (int32_t c = 0; c < kPieceCodes; ++c)
        for (int32_t i = 0; i < b.counts[c]; ++i)
            m.squares[c][i] = t(b.squares[c][i]);
    if (b.epSquare != kNoSquare)
        m.epSquare = t(b.epSquare);
    return m;
}

// The basic fields that make up a position (at most six men), packed:
// counts, en-passant square and side to move, then the squares in list order.
inline std::pair<uint64_t, uint64_t> keyOf(const ProbeBoard &b) {
    uint64_t head = 0, squares = 0;
    for (int32_t c = 0; c < kPieceCodes; ++c) {
        head = head * 8 + uint64_t(b.counts[c]);
        for (int32_t i = 0; i < b.counts[c]; ++i)
            squares = squares * 64 + uint64_t(b.squares[c][i]);
    }
    head = (head * 128 + uint64_t(b.epSquare)) * 2 + uint64_t(b.blackToMove);
    return {head, squares};
}

}  // namespace morvexil::test

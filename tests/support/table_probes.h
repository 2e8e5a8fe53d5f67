// A solver state as the library's probe lists, its colour-mirrored form,
// and the library's result code for a solver value: what tests that hold
// tables against the solver share.
#pragma once

#include <cstdint>

#include "builder/solver.h"
#include "morvexil.h"

struct TableProbe {
    int32_t pieces[8];
    int32_t squares[8];
    int32_t epSquare;
    int32_t blackToMove;
};

inline TableProbe probeOf(const morvexil::builder::Material &m, const morvexil::builder::State &s,
                          int32_t epSquare = 64) {
    TableProbe p{};
    for (int i = 0; i < m.men(); ++i) {
        p.pieces[i] = m.codes[size_t(i)];
        p.squares[i] = s.squares[i];
    }
    p.pieces[m.men()] = ZTV_END_OF_LIST;
    p.epSquare = epSquare;
    p.blackToMove = s.blackToMove;
    return p;
}

// The same position with colours exchanged and the board turned over.
inline TableProbe mirrored(const TableProbe &p) {
    TableProbe q = p;
    for (int i = 0; p.pieces[i] != ZTV_END_OF_LIST; ++i) {
        q.pieces[i] = p.pieces[i] >= 6 ? p.pieces[i] - 6 : p.pieces[i] + 6;
        q.squares[i] = p.squares[i] ^ 56;
    }
    q.epSquare = p.epSquare == 64 ? 64 : p.epSquare ^ 56;
    q.blackToMove = 1 - p.blackToMove;
    return q;
}

inline int32_t probe(const TableProbe &p) {
    return probeZTV(p.pieces, p.squares, p.epSquare, p.blackToMove, 0);
}

// The library's code for a solver value of the side to move.
inline int32_t expectedCode(uint8_t v, int blackToMove) {
    if (v == morvexil::builder::kDraw)
        return ZTV_DRAW;
    return (v == morvexil::builder::kWin) == (blackToMove == 0) ? ZTV_WHITE_WINS : ZTV_BLACK_WINS;
}

inline int32_t swapColours(int32_t code) {
    return code == ZTV_BLACK_WINS ? ZTV_WHITE_WINS : code == ZTV_WHITE_WINS ? ZTV_BLACK_WINS : code;
}

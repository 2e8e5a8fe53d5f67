// The FEN of a position of a table's index, for tests that hand the
// generator's positions to the engine's board.
#pragma once

#include <algorithm>
#include <string>

#include "builder/material_index.h"

inline std::string fenOf(const morvexil::builder::Material &material,
                         const morvexil::builder::IndexedPosition &p) {
    static constexpr char kLetters[] = "KPNBRQkpnbrq";
    char board[64];
    std::fill(board, board + 64, '.');
    for (int i = 0; i < material.men(); ++i)
        board[p.squares[i]] = kLetters[material.codes[size_t(i)]];
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[8 * rank + file];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty)
            fen += char('0' + empty);
        if (rank)
            fen += '/';
    }
    fen += p.blackToMove ? " b - " : " w - ";
    if (p.epSquare < 64) {
        fen += char('a' + p.epSquare % 8);
        fen += char('1' + p.epSquare / 8);
    } else {
        fen += '-';
    }
    return fen + " 0 1";
}

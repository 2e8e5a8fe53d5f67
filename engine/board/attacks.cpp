#include "board/attacks.h"

#include "board/attack_rules.h"
#include "board/position.h"

void build_attack_map(Position &p) {
    PlyRecord &rec = p.plyStack[p.ply];
    rec.attacks.fill(0);
    for (int side = 0; side < 2; ++side) {
        const int base = side * 16;
        for (int i = base; i < base + p.pieceCount[side]; ++i) {
            const uint32_t sq = p.pieceSquare[i];
            if (sq >= NO_SQUARE)
                continue;
            attack_rules::add(rec.attacks.data(), p.board.data(), p.board[sq] & SQ_KEY, Square(sq),
                              1u << i);
        }
    }
}

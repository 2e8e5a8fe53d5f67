#include "board/attacks.h"

#include "board/attack_rules.h"
#include "board/position.h"

namespace {

inline void add_current(PieceKey key, Square square, uint32_t bit) {
    attack_rules::add(current_record().attacks.data(), position.board.data(), key, square, bit);
}

}  // namespace

void add_white_pawn_attacks(Square square, uint32_t bit) { add_current(W_PAWN, square, bit); }
void add_black_pawn_attacks(Square square, uint32_t bit) { add_current(B_PAWN, square, bit); }
void add_knight_attacks(Square square, uint32_t bit) { add_current(W_KNIGHT, square, bit); }
void add_king_attacks(Square square, uint32_t bit) { add_current(W_KING, square, bit); }
void add_rook_attacks(Square square, uint32_t bit) { add_current(W_ROOK, square, bit); }
void add_bishop_attacks(Square square, uint32_t bit) { add_current(W_BISHOP, square, bit); }
void add_queen_attacks(Square square, uint32_t bit) { add_current(W_QUEEN, square, bit); }

const std::array<AttackAdder, 16> attackAdders = {
    nullptr, add_white_pawn_attacks, add_knight_attacks, add_king_attacks,
    nullptr, add_rook_attacks,       add_bishop_attacks, add_queen_attacks,
    nullptr, add_black_pawn_attacks, add_knight_attacks, add_king_attacks,
    nullptr, add_rook_attacks,       add_bishop_attacks, add_queen_attacks};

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

#include "board/attacks.h"

#include "board/position.h"
#include "board/step_tables.h"

namespace {

// Walks one ray from `square`, marking every square up to and including the
// first occupied one or the first one carrying an edge bit in `stop`.
template <int STEP, SquareWord STOP>
inline void add_ray(uint32_t *attacks, Square square, uint32_t bit) {
  const SquareWord *board = position.board.data();
  do {
    square += STEP;
    attacks[square] |= bit;
  } while (!(board[square] & (SQ_OCCUPIED | STOP)));
}

inline void add_orthogonal(uint32_t *attacks, Square square, uint32_t bit) {
  int file = file_of(square), rank = rank_of(square);
  if (file < 7) add_ray<1, SQ_EDGE_FILE>(attacks, square, bit);
  if (file > 0) add_ray<-1, SQ_EDGE_FILE>(attacks, square, bit);
  if (rank < 7) add_ray<8, SQ_EDGE_RANK>(attacks, square, bit);
  if (rank > 0) add_ray<-8, SQ_EDGE_RANK>(attacks, square, bit);
}

inline void add_diagonal(uint32_t *attacks, Square square, uint32_t bit) {
  int file = file_of(square), rank = rank_of(square);
  if (file < 7 && rank < 7) add_ray<9, SQ_EDGE>(attacks, square, bit);
  if (file < 7 && rank > 0) add_ray<-7, SQ_EDGE>(attacks, square, bit);
  if (file > 0 && rank < 7) add_ray<7, SQ_EDGE>(attacks, square, bit);
  if (file > 0 && rank > 0) add_ray<-9, SQ_EDGE>(attacks, square, bit);
}

inline void add_steps(const StepList &steps, Square square, uint32_t bit) {
  uint32_t *attacks = current_record().attacks.data();
  const StepList::Targets &targets = steps.targets[square];
  for (int n = 0; n < steps.count[square]; ++n) attacks[targets[n]] |= bit;
}

}  // namespace

void add_white_pawn_attacks(Square square, uint32_t bit) {
  uint32_t *attacks = current_record().attacks.data();
  if (square >= 56) return;
  if (file_of(square) > 0) attacks[square + 7] |= bit;
  if (file_of(square) < 7) attacks[square + 9] |= bit;
}

void add_black_pawn_attacks(Square square, uint32_t bit) {
  uint32_t *attacks = current_record().attacks.data();
  if (square < 8) return;
  if (file_of(square) > 0) attacks[square - 9] |= bit;
  if (file_of(square) < 7) attacks[square - 7] |= bit;
}

void add_knight_attacks(Square square, uint32_t bit) { add_steps(knightSteps, square, bit); }

void add_king_attacks(Square square, uint32_t bit) { add_steps(kingSteps, square, bit); }

void add_rook_attacks(Square square, uint32_t bit) {
  add_orthogonal(current_record().attacks.data(), square, bit);
}

void add_bishop_attacks(Square square, uint32_t bit) {
  add_diagonal(current_record().attacks.data(), square, bit);
}

void add_queen_attacks(Square square, uint32_t bit) {
  uint32_t *attacks = current_record().attacks.data();
  add_orthogonal(attacks, square, bit);
  add_diagonal(attacks, square, bit);
}

const std::array<AttackAdder, 16> attackAdders = {
    nullptr,           add_white_pawn_attacks, add_knight_attacks, add_king_attacks,
    nullptr,           add_rook_attacks,       add_bishop_attacks, add_queen_attacks,
    nullptr,           add_black_pawn_attacks, add_knight_attacks, add_king_attacks,
    nullptr,           add_rook_attacks,       add_bishop_attacks, add_queen_attacks};

void build_attack_map() {
  PlyRecord &rec = current_record();
  rec.attacks.fill(0);
  for (int side = 0; side < 2; ++side) {
    int base = side * 16;
    for (int i = base; i < base + position.pieceCount[side]; ++i) {
      uint32_t sq = position.pieceSquare[i];
      if (sq >= 64) continue;
      AttackAdder adder = attackAdders[position.board[sq] & SQ_KEY];
      if (adder) adder(Square(sq), 1u << i);
    }
  }
}

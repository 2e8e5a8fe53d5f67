#include "search/checking_moves.h"

#include <bit>
#include <cstdint>

#include "base/bits.h"
#include "board/position.h"
#include "board/tables.h"
#include "search/move_ordering.h"

namespace {

// step equals 8 * rankStep + fileStep, so -7 is one file east and one rank down. The walk adds
// step; the two parts serve the board-edge test.
struct Ray {
    int step;
    int fileStep;
    int rankStep;
    bool diagonal;
};

// The walk order around the enemy king: the east rays then the east pawn
// push, the west rays then the west pawn push, then south and north.
constexpr Ray kEast[3] = {{-7, 1, -1, true}, {1, 1, 0, false}, {9, 1, 1, true}};
constexpr Ray kWest[3] = {{-9, -1, -1, true}, {-1, -1, 0, false}, {7, -1, 1, true}};
constexpr Ray kVertical[2] = {{-8, 0, -1, false}, {8, 0, 1, false}};

class CheckGenerator {
public:
    explicit CheckGenerator(Position &pos)
        : pos_(pos),
          record_(current_record(pos)),
          mover_(static_cast<int>(record_.sideToMove)),
          moverHalf_(side_half(mover_)),
          enemyHalf_(side_half(mover_ ^ 1)),
          enemyKing_(king_square(pos, mover_ ^ 1)) {}

    void run() {
        if (enemyKing_ >= NO_SQUARE)
            return;
        int kingFile = file_of(enemyKing_);
        if (kingFile != 7) {
            for (const Ray &ray : kEast)
                walk(ray);
            pawn_push(mover_ == WHITE ? enemyKing_ - 7 : enemyKing_ + 9);
        }
        if (kingFile != 0) {
            for (const Ray &ray : kWest)
                walk(ray);
            pawn_push(mover_ == WHITE ? enemyKing_ - 9 : enemyKing_ + 7);
        }
        for (const Ray &ray : kVertical)
            walk(ray);
    }

private:
    void emit(Move move) {
        PlyRecord &next = next_record(pos_);
        if (next.moveListStart >= MOVE_BUFFER_SIZE)
            return;
        pos_.moveBuffer[next.moveListStart++] = move;
    }

    bool stays_on_board(Square from, const Ray &ray) const {
        int f = file_of(from) + ray.fileStep, r = rank_of(from) + ray.rankStep;
        return f >= 0 && f < 8 && r >= 0 && r < 8;
    }

    bool ends_ray(Square sq, const Ray &ray) const {
        SquareWord edges = ray.diagonal ? SQ_EDGE : ray.rankStep == 0 ? SQ_EDGE_FILE : SQ_EDGE_RANK;
        return (pos_.board[sq] & edges) != 0;
    }

    uint32_t sliders_of_kind(bool diagonal) const {
        return (diagonal ? pos_.diagSliders : pos_.orthoSliders) & moverHalf_;
    }

    // A slider move that gives check is kept when the target is not
    // attacked, when only the enemy king guards it and a second piece backs
    // the slider up, or when a piece of the matching kind stands behind it.
    void slider_move(int slider, Square to) {
        Square from = Square(pos_.pieceSquare[slider]);
        uint32_t enemy = record_.attacks[to] & enemyHalf_;
        uint32_t own = record_.attacks[to] & moverHalf_;
        bool keep = enemy == 0;
        if (!keep && enemy == (1u << (mover_ == WHITE ? 16 : 0)) && bit_count(own) > 1)
            keep = true;
        if (!keep) {
            bool straight = file_of(from) == file_of(to) || rank_of(from) == rank_of(to);
            uint32_t backers = (straight ? pos_.orthoSliders : pos_.diagSliders) & moverHalf_;
            keep = (record_.attacks[from] & backers) != 0;
        }
        if (!keep)
            return;
        Move move = make_move_word(from, to, GIVES_CHECK);
        if (pos_.board[to] & SQ_OCCUPIED)
            move |= MOVE_CAPTURE;
        emit(move);
    }

    void walk(const Ray &ray) {
        if (!stays_on_board(enemyKing_, ray))
            return;
        uint32_t kind = sliders_of_kind(ray.diagonal);
        Square sq = enemyKing_ + ray.step;
        while (!(pos_.board[sq] & SQ_OCCUPIED) && !ends_ray(sq, ray)) {
            for (uint32_t set = record_.attacks[sq] & kind; set; set &= set - 1)
                slider_move(std::countr_zero(set), sq);
            sq += ray.step;
        }
        uint32_t attackers = record_.attacks[sq] & kind;
        if (!attackers)
            return;
        SquareWord word = pos_.board[sq];
        bool ownPiece = (word & SQ_OCCUPIED) && colour_of(word) == mover_;
        if (!ownPiece) {
            for (uint32_t set = attackers; set; set &= set - 1)
                slider_move(std::countr_zero(set), sq);
            return;
        }
        if ((word & SQ_TYPE) == PAWN)
            return;
        Square behind = Square(pos_.pieceSquare[std::countr_zero(attackers)]);
        if (lineStep[behind][sq] != lineStep[sq][enemyKing_])
            return;
        // The piece on sq unmasks the slider behind it wherever it goes.
        uint32_t bit = 1u << index_of(word);
        for (Square to = 0; to < 64; ++to) {
            if (!(record_.attacks[to] & bit) || to == enemyKing_)
                continue;
            SquareWord target = pos_.board[to];
            if ((target & SQ_OCCUPIED) && colour_of(target) == mover_)
                continue;
            Move move = make_move_word(sq, to, GIVES_CHECK);
            if (target & SQ_OCCUPIED)
                move |= MOVE_CAPTURE;
            emit(move);
        }
    }

    void pawn_push(Square to) {
        if (mover_ == WHITE ? enemyKing_ <= 23 : enemyKing_ >= 40)
            return;
        if (pos_.board[to] & SQ_OCCUPIED)
            return;
        Square from = mover_ == WHITE ? to - 8 : to + 8;
        PieceCode pawn = (mover_ == WHITE ? WHITE_PIECE : BLACK_PIECE) | PAWN;
        if ((pos_.board[from] & SQ_CODE) != pawn)
            return;
        if (!(record_.attacks[to] & moverHalf_))
            return;
        emit(make_move_word(from, to, GIVES_CHECK));
    }

    Position &pos_;
    // Declaration order matters: mover_ is read from record_, and the remaining fields are derived
    // from mover_.
    const PlyRecord &record_;
    int mover_;
    uint32_t moverHalf_;
    uint32_t enemyHalf_;
    Square enemyKing_;
};

}  // namespace

void generate_checks(Position &pos) { CheckGenerator(pos).run(); }

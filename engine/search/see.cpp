#include "search/see.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "board/position.h"
#include "board/tables.h"

namespace {

// Pawn units by piece type (pawn 1, knight 2, king 3, rook 5, bishop 6, queen 7).
constexpr std::array<int, 8> kSeeValue = {0, 1, 3, 20, 0, 5, 3, 9};

// The balance's bounds before any capture: wider than any exchange.
constexpr int kUnbounded = 32767;

// Cheapest first; within a kind the lowest index.
constexpr std::array<PieceType, 6> kRecaptureOrder = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};

PieceType type_of_index(const Position &pos, int index) {
    return pos.board[pos.pieceSquare[index]] & SQ_TYPE;
}

}  // namespace

int see(const Position &pos, Square from, Square to) {
    const PlyRecord &record = current_record(pos);
    const SquareWord moverWord = pos.board[from];
    int capturer = static_cast<int>(index_of(moverWord));
    uint32_t attackers = record.attacks[to] & ~(1u << capturer);
    uint32_t gone = 1u << capturer;
    const uint32_t sliders = pos.orthoSliders | pos.diagSliders;

    int capturerSide = colour_of(moverWord);
    int victimValue = (pos.board[to] & SQ_OCCUPIED) ? kSeeValue[pos.board[to] & SQ_TYPE] : 0;
    int balance = 0;  // White's point of view
    int lo = -kUnbounded, hi = kUnbounded;
    int result = 0;

    for (;;) {
        Square capturerSquare = Square(pos.pieceSquare[capturer]);
        if (capturerSide == WHITE) {
            balance += victimValue;
            if (balance < lo) {
                result = lo;
                break;
            }
            hi = std::min(hi, balance);
        } else {
            balance -= victimValue;
            if (balance > hi) {
                result = hi;
                break;
            }
            lo = std::max(lo, balance);
        }

        // Sliders lined up behind the capturer join in once it has gone.
        PieceType capturerType = type_of_index(pos, capturer);
        if (capturerType != KNIGHT && capturerType != KING) {
            int step = lineStep[to][capturerSquare];
            uint32_t behind = record.attacks[capturerSquare] & sliders & ~gone;
            while (behind && step != 0) {
                int s = std::countr_zero(behind);
                behind &= behind - 1;
                if (lineStep[capturerSquare][pos.pieceSquare[s]] == step)
                    attackers |= 1u << s;
            }
        }

        int recapturer = capturerSide ^ 1;
        uint32_t own = attackers & side_half(recapturer);
        if (!own) {
            result = recapturer == BLACK ? hi : lo;
            break;
        }
        int next = -1;
        for (PieceType type : kRecaptureOrder) {
            PieceKey key = type | (recapturer == BLACK ? 8u : 0u);
            uint32_t ofKind = own & pos.pieceSet[key];
            if (ofKind) {
                next = std::countr_zero(ofKind);
                break;
            }
        }
        if (next < 0) {
            result = recapturer == BLACK ? hi : lo;
            break;
        }
        attackers &= ~(1u << next);
        gone |= 1u << next;
        victimValue = kSeeValue[capturerType];
        capturer = next;
        capturerSide = recapturer;
    }
    return colour_of(moverWord) == WHITE ? result : -result;
}

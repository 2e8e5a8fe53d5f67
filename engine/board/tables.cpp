#include "board/tables.h"

std::array<uint64_t, 64> squareBit;
std::array<std::array<uint64_t, 64>, 2> pawnAttackers;
std::array<std::array<uint64_t, 64>, 2> rearSpan;
std::array<std::array<uint64_t, 64>, 2> passMask;
std::array<uint64_t, 8> fileMask;
std::array<uint64_t, 8> filesUpTo;
std::array<uint64_t, 8> filesFrom;
std::array<std::array<int8_t, 64>, 64> lineStep;
std::array<std::array<int8_t, 64>, 64> lineStepBeyond;
std::array<SquareWord, 64> emptySquareWord;

namespace {

struct Direction {
    int step;
    int fileChange;
};
constexpr std::array<Direction, 8> DIRECTIONS = {
    {{1, 1}, {-1, -1}, {8, 0}, {-8, 0}, {9, 1}, {-7, 1}, {7, -1}, {-9, -1}}};

// Walks from each square in the eight directions to the edge, recording the step for every square
// met. Pairs that share no line, and a square with itself, keep the 0 set first.
void build_lines() {
    for (auto &row : lineStep)
        row.fill(0);
    for (auto &row : lineStepBeyond)
        row.fill(0);
    for (Square from = 0; from < 64; ++from) {
        for (const Direction &d : DIRECTIONS) {
            int file = file_of(from);
            Square sq = from;
            for (;;) {
                file += d.fileChange;
                sq += d.step;
                // The file is tracked apart from the square, since h1 + 1 gives 8, which is a2 and
                // still in range.
                if (file < 0 || file > 7 || sq < 0 || sq > 63)
                    break;
                lineStep[from][sq] = int8_t(d.step);
                int nextFile = file + d.fileChange;
                int next = sq + d.step;
                // From a1 along the rank, g1 gets 1 here, but h1 keeps 0.
                if (nextFile >= 0 && nextFile <= 7 && next >= 0 && next <= 63)
                    lineStepBeyond[from][sq] = int8_t(d.step);
            }
        }
    }
}

}  // namespace

void build_static_tables() {
    for (Square sq = 0; sq < 64; ++sq)
        squareBit[sq] = uint64_t(1) << sq;

    for (Square sq = 0; sq < 64; ++sq) {
        int file = file_of(sq), rank = rank_of(sq);
        uint64_t white = 0, black = 0;
        if (rank > 0) {
            if (file > 0)
                white |= squareBit[sq - 9];
            if (file < 7)
                white |= squareBit[sq - 7];
        }
        if (rank < 7) {
            if (file > 0)
                black |= squareBit[sq + 7];
            if (file < 7)
                black |= squareBit[sq + 9];
        }
        pawnAttackers[0][sq] = white;
        pawnAttackers[1][sq] = black;

        uint64_t below = 0, above = 0;
        for (Square s = sq - 8; s >= 0; s -= 8)
            below |= squareBit[s];
        for (Square s = sq + 8; s < 64; s += 8)
            above |= squareBit[s];
        rearSpan[0][sq] = below;
        rearSpan[1][sq] = above;
    }

    for (Square sq = 0; sq < 64; ++sq) {
        int file = file_of(sq), rank = rank_of(sq);
        uint64_t down = 0, up = 0;
        if (rank > 0) {
            down = rearSpan[0][sq];
            if (file > 0)
                down |= rearSpan[0][sq - 9];
            if (file < 7)
                down |= rearSpan[0][sq - 7];
        }
        if (rank < 7) {
            up = rearSpan[1][sq];
            if (file > 0)
                up |= rearSpan[1][sq + 7];
            if (file < 7)
                up |= rearSpan[1][sq + 9];
        }
        passMask[0][sq] = down;
        passMask[1][sq] = up;
    }

    for (int f = 0; f < 8; ++f) {
        fileMask[f] = 0x0101010101010101ull << f;
    }
    for (int f = 0; f < 8; ++f) {
        filesUpTo[f] = 0;
        filesFrom[f] = 0;
        for (int g = 0; g <= f; ++g)
            filesUpTo[f] |= fileMask[g];
        for (int g = f; g < 8; ++g)
            filesFrom[f] |= fileMask[g];
    }

    build_lines();

    // Each square keeps every castling right, except the kings' and rooks'
    // home squares: a move from or to one of them drops the rights it ends.
    for (Square sq = 0; sq < 64; ++sq) {
        SquareWord w = CASTLE_ALL;
        if (file_of(sq) == 0 || file_of(sq) == 7)
            w |= SQ_EDGE_FILE;
        if (rank_of(sq) == 0 || rank_of(sq) == 7)
            w |= SQ_EDGE_RANK;
        emptySquareWord[sq] = w;
    }
    emptySquareWord[0] &= ~CASTLE_WHITE_LONG;                          // a1
    emptySquareWord[4] &= ~(CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);   // e1
    emptySquareWord[7] &= ~CASTLE_WHITE_SHORT;                         // h1
    emptySquareWord[56] &= ~CASTLE_BLACK_LONG;                         // a8
    emptySquareWord[60] &= ~(CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);  // e8
    emptySquareWord[63] &= ~CASTLE_BLACK_SHORT;                        // h8
}

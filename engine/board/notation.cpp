#include "board/notation.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "board/legal.h"
#include "board/position.h"
#include "board/tables.h"
#include "core/output.h"
#include "core/text.h"

namespace {

constexpr bool is_file(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool is_rank(char c) { return c >= '1' && c <= '8'; }

int write_square(char *out, Square sq) {
    out[0] = char('a' + file_of(sq));
    out[1] = char('1' + rank_of(sq));
    return 2;
}

struct Marker {
    Move value;
    const char *text;
};
constexpr std::array<Marker, 10> MARKERS = {{{NULL_MOVE, "null"},
                                             {NONE_MOVE, "none"},
                                             {0x2000, "rep3"},
                                             {0x3000, "stalemate"},
                                             {0x4000, "no material"},
                                             {0x5000, "50moves"},
                                             {0x6000, "#"},
                                             {0x7000, "[ht]"},
                                             {0x8000, ""},
                                             {0x9000, "rep2"}}};

// The legal move of the current position that matches `move` in its
// identifying bits, or 0.
Move find_legal(Move move) {
    std::array<Move, MAX_ROOT_MOVES> legal;
    list_legal_moves(0, legal.data());
    for (int n = 0; legal[n]; ++n)
        if ((legal[n] & MOVE_COMPARE) == (move & MOVE_COMPARE))
            return legal[n];
    return 0;
}

// Whether the candidate on `sq` stands pinned against its own king by an
// enemy slider (the only pieces that can pin).
bool pinned_by_slider(Square sq, int side) {
    const Position &p = position;
    const Square king = king_square(side);
    const uint32_t enemySliders =
        current_record().attacks[sq] & side_half(side ^ 1) & (p.orthoSliders | p.diagSliders);
    for (uint32_t set = enemySliders; set; set &= set - 1) {
        const Square from = Square(p.pieceSquare[std::countr_zero(set)]);
        const int d = lineStepBeyond[from][sq];
        if (!d)
            continue;
        Square s = sq;
        while (lineStepBeyond[from][s] == d) {
            s += d;
            if (p.board[s] & SQ_OCCUPIED)
                break;
        }
        if (s == king)
            return true;
    }
    return false;
}

}  // namespace

char piece_letter(PieceKey key) {
    constexpr char LETTERS[17] = " PNK RBQ pnk rbq";
    return key < 16 ? LETTERS[key] : ' ';
}

int sprint_move_string(char *buffer, Move move) {
    for (const Marker &m : MARKERS)
        if (move == m.value)
            return std::snprintf(buffer, MOVE_TEXT_SIZE, "%s", m.text);
    const Square from = move_from(move), to = move_to(move);
    if (from == 0 && to == 0) {
        tell_user_error("Invalid move.from in sprint_move_string()");
        return std::snprintf(buffer, MOVE_TEXT_SIZE, "????");
    }
    int n = write_square(buffer, from);
    n += write_square(buffer + n, to);
    if (move_promotion(move)) {
        buffer[n++] = '=';
        buffer[n++] = piece_letter(move_promotion(move));
    }
    buffer[n] = 0;
    return n;
}

int print_san(char *buffer, Move move) {
    if (move == NULL_MOVE)
        return std::snprintf(buffer, MOVE_TEXT_SIZE, "null");
    if (move == NONE_MOVE)
        return std::snprintf(buffer, MOVE_TEXT_SIZE, "none");
    if (move & MOVE_CASTLE)
        return std::snprintf(buffer, MOVE_TEXT_SIZE, "%s",
                             file_of(move_to(move)) == 6 ? "O-O" : "O-O-O");

    const Position &p = position;
    const Square from = move_from(move), to = move_to(move);
    const SquareWord fw = p.board[from];
    const PieceKey key = fw & SQ_KEY;
    const bool pawn = (fw & SQ_TYPE) == PAWN;
    const bool capture = (p.board[to] & SQ_OCCUPIED) || (move & MOVE_EN_PASSANT);
    int n = 0;
    if (!pawn)
        buffer[n++] = piece_letter(fw & SQ_TYPE);

    uint32_t others = 0;
    if (!pawn || capture)
        others = current_record().attacks[to] & p.pieceSet[key] & ~(1u << index_of(fw));
    if (others) {
        bool sameFile = false, sameRank = false;
        for (uint32_t set = others; set; set &= set - 1) {
            const Square sq = Square(p.pieceSquare[std::countr_zero(set)]);
            sameFile |= file_of(sq) == file_of(from);
            sameRank |= rank_of(sq) == rank_of(from);
        }
        if (!sameFile) {
            buffer[n++] = char('a' + file_of(from));
        } else if (sameRank) {
            n += write_square(buffer + n, from);
        } else {
            if (pawn && capture)
                buffer[n++] = char('a' + file_of(from));
            buffer[n++] = char('1' + rank_of(from));
        }
    } else if (pawn && capture) {
        buffer[n++] = char('a' + file_of(from));
    }
    if (capture)
        buffer[n++] = 'x';
    n += write_square(buffer + n, to);
    if (move_promotion(move)) {
        buffer[n++] = '=';
        buffer[n++] = piece_letter(move_promotion(move));
    }
    buffer[n] = 0;
    return n;
}

namespace {

using SanReport = void (*)(const char *format, ...);

void ignore_san_problem(const char *, ...) {}

// The parser proper; `report` receives every complaint about the text (a
// move may still be found after some of them, e.g. a wrong capture mark).
Move read_san(const char **textPointer, SanReport report) {
    const char *t = *textPointer;
    const Position &p = position;
    const PlyRecord &rec = current_record();
    const int side = int(rec.sideToMove);
    auto finish = [&](Move m) {
        *textPointer = t;
        return m;
    };

    t = skip_blanks(t);
    PieceType piece = PAWN;
    const char first = *t;
    if (first == ';')
        return finish(0);
    if (first) {
        switch (first) {
        case 'N':
            piece = KNIGHT;
            ++t;
            break;
        case 'B':
            piece = BISHOP;
            ++t;
            break;
        case 'R':
            piece = ROOK;
            ++t;
            break;
        case 'Q':
            piece = QUEEN;
            ++t;
            break;
        case 'K':
            piece = KING;
            ++t;
            break;
        case 'O': {
            Move castle;
            if (std::strncmp(t, "O-O-O", 5) == 0) {
                castle = side ? CASTLE_E8C8 : CASTLE_E1C1;
                t += 5;
            } else if (std::strncmp(t, "O-O", 3) == 0) {
                castle = side ? CASTLE_E8G8 : CASTLE_E1G1;
                t += 3;
            } else {
                report("Invalid castling in SAN\n");
                return finish(0);
            }
            if (*t == '+' || *t == '#')
                ++t;
            if (Move legal = find_legal(castle))
                return finish(legal);
            report("Invalid castling in SAN\n");
            return finish(0);
        }
        default:
            if (std::strncmp(t, "null", 4) == 0) {
                t += 4;
                return finish(NULL_MOVE);
            }
            if (std::strncmp(t, "none", 4) == 0) {
                t += 4;
                return finish(NONE_MOVE);
            }
            if (!is_file(first))
                report("Invalid_SAN: %s \n", t);
        }
    }

    int toFile = -1, fromFile = -1, toRank = -1, fromRank = -1;
    bool captureWritten = false;
    PieceType promotion = 0;
    while (*t && !is_blank(*t) && *t != ';') {
        const char c = *t;
        if (is_file(c)) {
            fromFile = toFile;
            toFile = c - 'a';
        } else if (is_rank(c)) {
            fromRank = toRank;
            toRank = c - '1';
        } else if (c == 'x') {
            captureWritten = true;
        } else if (c == '=') {
            PieceType named = 0;
            switch (t[1]) {
            case 'B': named = BISHOP; break;
            case 'N': named = KNIGHT; break;
            case 'Q': named = QUEEN; break;
            case 'R': named = ROOK; break;
            default: report("Invalid promotion piece type: %s\n", t + 1);
            }
            if (named) {
                promotion = named;
                ++t;  // the piece letter
            }
        } else if (c != '+' && c != '!' && c != '?' && c != '#') {
            report("Unknown character in SAN: %s\n", t);
        }
        ++t;
    }
    if (toFile < 0 || toRank < 0) {
        report("No to square in SAN\n");
        return finish(0);
    }
    const Square to = toRank * 8 + toFile;
    const PieceKey key = (side ? 8 : 0) | piece;
    uint32_t candidates = p.pieceSet[key];

    if (piece == PAWN && fromFile < 0) {
        if (captureWritten) {
            report("pawn capture with no from_char");
            return finish(0);
        }
        const int back = side ? 8 : -8;
        const Square one = to + back, two = to + 2 * back;
        if (one >= 0 && one < 64 && (p.board[one] & SQ_OCCUPIED)) {
            candidates &= 1u << index_of(p.board[one]);
        } else if (two >= 0 && two < 64 && (p.board[two] & SQ_OCCUPIED)) {
            candidates &= 1u << index_of(p.board[two]);
        }
    } else {
        candidates &= rec.attacks[to];
    }

    std::array<uint32_t, 16> matching;
    int matches = 0;
    for (uint32_t set = candidates; set; set &= set - 1) {
        const uint32_t index = uint32_t(std::countr_zero(set));
        const Square sq = Square(p.pieceSquare[index]);
        if (fromFile >= 0 && file_of(sq) != fromFile)
            continue;
        if (fromRank >= 0 && rank_of(sq) != fromRank)
            continue;
        if (matches < int(matching.size()))
            matching[matches++] = index;
    }
    if (matches > 1) {
        int kept = 0;
        for (int n = 0; n < matches; ++n)
            if (!pinned_by_slider(Square(p.pieceSquare[matching[n]]), side))
                matching[kept++] = matching[n];
        matches = kept;
    }
    if (matches == 0) {
        report("No valid from piece in SAN\n");
        return finish(0);
    }

    auto build = [&](uint32_t index) {
        const Square from = Square(p.pieceSquare[index]);
        Move m = make_move_word(from, to);
        if (piece == PAWN && rec.epSquare && uint32_t(to) == rec.epSquare) {
            m |= MOVE_EN_PASSANT;
        } else if (p.board[to] & SQ_OCCUPIED) {
            m |= MOVE_CAPTURE;
        }
        if (piece == PAWN && (from ^ to) == 16)
            m |= MOVE_DOUBLE_STEP;
        m |= Move(promotion) << 12;
        return m;
    };

    Move found = 0;
    if (matches > 1) {
        // Pins did not decide; a candidate whose move is illegal for another
        // reason still cannot be meant.
        int legalCount = 0;
        for (int n = 0; n < matches; ++n) {
            if (Move legal = find_legal(build(matching[n]))) {
                found = legal;
                ++legalCount;
            }
        }
        if (legalCount > 1) {
            report("Ambigous from piece in SAN\n");
            return finish(0);
        }
        if (legalCount == 0) {
            report("SAN move not legal\n");
            return finish(0);
        }
    }

    const Move move = found ? found : build(matching[0]);
    const bool occupied = (p.board[to] & SQ_OCCUPIED) != 0;
    if (!(move & MOVE_EN_PASSANT) && captureWritten != occupied)
        report("Invalid capture status in SAN\n");
    if (!found)
        found = find_legal(move);
    if (!found) {
        report("SAN move not legal\n");
        return finish(0);
    }
    return finish(found);
}

}  // namespace

Move parse_san(const char **text) { return read_san(text, tell_user_error); }

Move parse_san_quietly(const char **text) { return read_san(text, ignore_san_problem); }

#include "board/notation.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/text.h"
#include "board/legal.h"
#include "board/position.h"
#include "board/tables.h"
#include "core/output.h"

namespace {

constexpr bool is_file(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool is_rank(char c) { return c >= '1' && c <= '8'; }

struct Marker {
    Move value;
    const char *text;
};
constexpr std::array<Marker, 10> MARKERS = {{{NULL_MOVE, "null"},
                                             {NONE_MOVE, "none"},
                                             {PV_REP3, "rep3"},
                                             {PV_STALEMATE, "stalemate"},
                                             {PV_NO_MATERIAL, "no material"},
                                             {PV_FIFTY_MOVES, "50moves"},
                                             {PV_MATE, "#"},
                                             {PV_TABLE_CUTOFF, "[ht]"},
                                             {PV_STAND_PAT, ""},
                                             {PV_REP2, "rep2"}}};

// Whether the candidate on `sq` stands pinned against its own king by an
// enemy slider (the only pieces that can pin).
bool pinned_by_slider(Square sq, int side) {
    const Position &p = position;
    const Square king = king_square(p, side);
    const uint32_t enemySliders =
        current_record(p).attacks[sq] & side_half(side ^ 1) & (p.orthoSliders | p.diagSliders);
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

// Writes no terminator; the callers add it once the whole move is out.
int write_square(char *out, Square sq) {
    out[0] = char('a' + file_of(sq));
    out[1] = char('1' + rank_of(sq));
    return 2;
}

PieceType promotion_type(char letter) {
    switch (letter | 0x20) {  // either case
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    case 'q': return QUEEN;
    default: return NO_PROMOTION;
    }
}

// White keys give capitals and Black keys, 8 higher, small letters. Passing a bare type therefore
// yields a capital for either side, as SAN wants.
char piece_letter(PieceKey key) {
    constexpr char LETTERS[17] = " PNK RBQ pnk rbq";
    return key < 16 ? LETTERS[key] : ' ';
}

// Writes from-square, to-square and promotion, so 52 to 60 with a queen becomes "e7e8=Q". It does
// not look at the board, unlike print_san(). The length is returned without the terminator.
int sprint_move_string(char *buffer, Move move) {
    for (const Marker &m : MARKERS)
        if (move == m.value)
            return std::snprintf(buffer, MOVE_TEXT_SIZE, "%s", m.text);
    const Square from = move_from(move), to = move_to(move);
    // No move starts and ends on a1, so such a word is neither a marker nor a move.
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
        others = current_record(p).attacks[to] & p.pieceSet[key] & ~(1u << index_of(fw));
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

// What a SAN word says about its move: the piece, the target square, the
// origin file or rank written to tell two pieces apart, the capture mark and
// the promotion piece.
struct SanWord {
    PieceType piece = PAWN;
    int toFile = -1, toRank = -1;
    int fromFile = -1, fromRank = -1;
    bool captureWritten = false;
    PieceType promotion = 0;
};

// Castling of the side to move, a check or mate sign allowed after it.
Move read_castling(const char *&t, int side, SanReport report) {
    Move castle;
    if (std::strncmp(t, "O-O-O", 5) == 0) {
        castle = side ? CASTLE_E8C8 : CASTLE_E1C1;
        t += 5;
    } else if (std::strncmp(t, "O-O", 3) == 0) {
        castle = side ? CASTLE_E8G8 : CASTLE_E1G1;
        t += 3;
    } else {
        report("Invalid castling in SAN\n");
        return 0;
    }
    if (*t == '+' || *t == '#')
        ++t;
    if (Move legal = find_legal_move(position, castle))
        return legal;
    report("Invalid castling in SAN\n");
    return 0;
}

// The start of the word: a piece letter (consumed), or a word that is a
// move by itself (castling, "null", "none"), or ';', which ends a move list
// without a message. True when the word is decided there, with its move in
// `move` (0 for none); false when the squares follow.
bool read_san_start(const char *&t, int side, SanWord &word, Move &move, SanReport report) {
    const char first = *t;
    move = 0;
    switch (first) {
    case ';': return true;
    case '\0': return false;  // no squares follow: reported as such
    case 'N': word.piece = KNIGHT; break;
    case 'B': word.piece = BISHOP; break;
    case 'R': word.piece = ROOK; break;
    case 'Q': word.piece = QUEEN; break;
    case 'K': word.piece = KING; break;
    case 'O': move = read_castling(t, side, report); return true;
    default:
        if (std::strncmp(t, "null", 4) == 0) {
            t += 4;
            move = NULL_MOVE;
            return true;
        }
        if (std::strncmp(t, "none", 4) == 0) {
            t += 4;
            move = NONE_MOVE;
            return true;
        }
        // A pawn move; a word that starts otherwise is read as one anyway,
        // after the message.
        if (!is_file(first))
            report("Invalid_SAN: %s \n", t);
        return false;
    }
    ++t;
    return false;
}

// The rest of the word, up to a blank, ';' or the end: the last file and
// rank written are the target square, the ones before them the origin
// hints. Check and annotation marks are passed over.
void read_san_squares(const char *&t, SanWord &word, SanReport report) {
    while (*t && !is_blank(*t) && *t != ';') {
        const char c = *t;
        if (is_file(c)) {
            word.fromFile = word.toFile;
            word.toFile = c - 'a';
        } else if (is_rank(c)) {
            word.fromRank = word.toRank;
            word.toRank = c - '1';
        } else if (c == 'x') {
            word.captureWritten = true;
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
                word.promotion = named;
                ++t;  // the piece letter
            }
        } else if (c != '+' && c != '!' && c != '?' && c != '#') {
            report("Unknown character in SAN: %s\n", t);
        }
        ++t;
    }
}

// The pieces of the side to move that may make the move, as a set of
// indexes: for a pawn push without an origin file the pawn one or two
// squares behind the target, otherwise the pieces of the named kind that
// attack the target. A pawn capture must name its file: none after the
// message when it does not.
std::optional<uint32_t> san_candidates(const SanWord &word, Square to, int side, SanReport report) {
    const Position &p = position;
    const uint32_t pieces = p.pieceSet[(side ? 8 : 0) | word.piece];
    if (word.piece != PAWN || word.fromFile >= 0)
        return pieces & current_record(p).attacks[to];
    if (word.captureWritten) {
        report("pawn capture with no from_char");
        return std::nullopt;
    }
    const int back = side ? 8 : -8;
    const Square one = to + back, two = to + 2 * back;
    if (one >= 0 && one < 64 && (p.board[one] & SQ_OCCUPIED))
        return pieces & (1u << index_of(p.board[one]));
    if (two >= 0 && two < 64 && (p.board[two] & SQ_OCCUPIED))
        return pieces & (1u << index_of(p.board[two]));
    return pieces;
}

// The candidates on the origin file and rank written, in index order; of
// several, those pinned against their own king cannot be meant.
int matching_candidates(const SanWord &word, uint32_t candidates, int side,
                        std::array<uint32_t, 16> &matching) {
    const Position &p = position;
    int matches = 0;
    for (uint32_t set = candidates; set; set &= set - 1) {
        const uint32_t index = uint32_t(std::countr_zero(set));
        const Square sq = Square(p.pieceSquare[index]);
        if (word.fromFile >= 0 && file_of(sq) != word.fromFile)
            continue;
        if (word.fromRank >= 0 && rank_of(sq) != word.fromRank)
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
    return matches;
}

// The move word of the piece with `index` going to `to`, its flags taken
// from the board: en passant onto the en-passant square, a capture onto an
// occupied square, a pawn's double step.
Move san_move_word(const SanWord &word, uint32_t index, Square to) {
    const Position &p = position;
    const PlyRecord &rec = current_record(p);
    const Square from = Square(p.pieceSquare[index]);
    Move m = make_move_word(from, to);
    if (word.piece == PAWN && rec.epSquare && uint32_t(to) == rec.epSquare)
        m |= MOVE_EN_PASSANT;
    else if (p.board[to] & SQ_OCCUPIED)
        m |= MOVE_CAPTURE;
    if (word.piece == PAWN && (from ^ to) == 16)
        m |= MOVE_DOUBLE_STEP;
    m |= Move(word.promotion) << 12;
    return m;
}

// The legal move the candidates leave. Of several that pins did not tell
// apart, one whose move is illegal for another reason still cannot be
// meant. A wrong capture mark is reported but does not reject the move.
Move choose_san_move(const SanWord &word, const std::array<uint32_t, 16> &matching, int matches,
                     Square to, SanReport report) {
    Move found = 0;
    if (matches > 1) {
        int legalCount = 0;
        for (int n = 0; n < matches; ++n) {
            if (Move legal = find_legal_move(position, san_move_word(word, matching[n], to))) {
                found = legal;
                ++legalCount;
            }
        }
        if (legalCount > 1) {
            report("Ambigous from piece in SAN\n");
            return 0;
        }
        if (legalCount == 0) {
            report("SAN move not legal\n");
            return 0;
        }
    }
    const Move move = found ? found : san_move_word(word, matching[0], to);
    const bool occupied = (position.board[to] & SQ_OCCUPIED) != 0;
    if (!(move & MOVE_EN_PASSANT) && word.captureWritten != occupied)
        report("Invalid capture status in SAN\n");
    if (!found)
        found = find_legal_move(position, move);
    if (!found)
        report("SAN move not legal\n");
    return found;
}

// The parser proper; `report` receives every complaint about the text (a
// move may still be found after some of them, e.g. a wrong capture mark).
Move read_san(const char *&t, SanReport report) {
    const int side = int(current_record(position).sideToMove);
    SanWord word;
    Move move;
    if (read_san_start(t, side, word, move, report))
        return move;
    read_san_squares(t, word, report);
    if (word.toFile < 0 || word.toRank < 0) {
        report("No to square in SAN\n");
        return 0;
    }
    const Square to = word.toRank * 8 + word.toFile;
    const std::optional<uint32_t> candidates = san_candidates(word, to, side, report);
    if (!candidates)
        return 0;
    std::array<uint32_t, 16> matching;
    const int matches = matching_candidates(word, *candidates, side, matching);
    if (matches == 0) {
        report("No valid from piece in SAN\n");
        return 0;
    }
    return choose_san_move(word, matching, matches, to, report);
}

// Reads one move and advances the text past what was read.
Move read_san_move(const char **textPointer, SanReport report) {
    const char *t = skip_blanks(*textPointer);
    const Move move = read_san(t, report);
    *textPointer = t;
    return move;
}

}  // namespace

Move parse_san(const char **text) { return read_san_move(text, tell_user_error); }

Move parse_san_quietly(const char **text) { return read_san_move(text, ignore_san_problem); }

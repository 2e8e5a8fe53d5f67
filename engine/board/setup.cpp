#include "board/setup.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "board/attacks.h"
#include "board/endgame_probe.h"
#include "board/keys.h"
#include "board/legal.h"
#include "board/material.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/tables.h"
#include "core/output.h"

Position position;
GameHistory gameHistory;

EpdText epdText;

Move find_root_move(Square from, Square to, int promotion) {
    for (const Move m : gameRoot.legalMoves) {
        if (m == 0)
            break;
        if (move_from(m) == from && move_to(m) == to &&
            (promotion == ANY_PROMOTION || int(move_promotion(m)) == promotion))
            return m;
    }
    return 0;
}
GameRoot gameRoot;

RootHooks rootHooks;

namespace {

PieceCode piece_code(char c) {
    switch (c) {
    case 'P': return WHITE_PIECE | PAWN;
    case 'N': return WHITE_PIECE | KNIGHT;
    case 'B': return WHITE_PIECE | BISHOP;
    case 'R': return WHITE_PIECE | ROOK;
    case 'Q': return WHITE_PIECE | QUEEN;
    case 'K': return WHITE_PIECE | KING;
    case 'p': return BLACK_PIECE | PAWN;
    case 'n': return BLACK_PIECE | KNIGHT;
    case 'b': return BLACK_PIECE | BISHOP;
    case 'r': return BLACK_PIECE | ROOK;
    case 'q': return BLACK_PIECE | QUEEN;
    case 'k': return BLACK_PIECE | KING;
    default: return 0;
    }
}

// The text being set up and the position it is read into: a rejected text
// leaves the game's position as it was, so nothing is read into that.
struct Reading {
    const char *text;  // the whole text, for the messages
    Position &p;
    PieceCode code_on(Square sq) const { return p.board[sq] & SQ_CODE; }
};

// Rights whose king or rook is not at home could never be used soundly
// (castling would move an empty square's word), so they are dropped.
uint32_t playable_castle_rights(const Reading &r, uint32_t rights) {
    auto code_on = [&r](Square sq) { return r.code_on(sq); };
    constexpr PieceCode WK = WHITE_PIECE | KING, WR = WHITE_PIECE | ROOK;
    constexpr PieceCode BK = BLACK_PIECE | KING, BR = BLACK_PIECE | ROOK;
    if (code_on(4) != WK)
        rights &= ~(CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);
    if (code_on(7) != WR)
        rights &= ~CASTLE_WHITE_SHORT;
    if (code_on(0) != WR)
        rights &= ~CASTLE_WHITE_LONG;
    if (code_on(60) != BK)
        rights &= ~(CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);
    if (code_on(63) != BR)
        rights &= ~CASTLE_BLACK_SHORT;
    if (code_on(56) != BR)
        rights &= ~CASTLE_BLACK_LONG;
    return rights;
}

// An en passant square is kept only when a pawn of the side not to move can
// just have stepped past it: that pawn in front, the square and the one
// behind it empty.
uint32_t playable_ep_square(const Reading &r, Square ep, int side) {
    auto code_on = [&r](Square sq) { return r.code_on(sq); };
    const int rank = side == WHITE ? 5 : 2;
    const int forward = side == WHITE ? -8 : 8;  // towards the pawn that stepped
    const PieceCode pawn = side == WHITE ? (BLACK_PIECE | PAWN) : (WHITE_PIECE | PAWN);
    if (rank_of(ep) != rank)
        return 0;
    if (code_on(ep + forward) != pawn)
        return 0;
    if ((r.p.board[ep] & SQ_OCCUPIED) || (r.p.board[ep - forward] & SQ_OCCUPIED))
        return 0;
    return uint32_t(ep);
}

// The readers of the four EPD fields. Each takes the text where its field
// starts and returns where the next one may start, or null after telling
// the user why the text is rejected.

// The piece placement.
const char *read_board_field(const Reading &r, const char *t) {
    if (!*t) {
        tell_user_error("Invalid EPD(to few squares): %s", r.text);
        return nullptr;
    }
    int count = 0;
    bool lineOverflow = false;
    while (count < 64) {
        const char c = *t;
        if (!c) {
            tell_user_error("Invalid EPD(to few squares): %s", r.text);
            return nullptr;
        }
        if (c >= '1' && c <= '8') {
            if ((count & 7) + (c - '0') > 8) {
                tell_user_error("Invalid EPD(more than 8 squares on a line): %s", r.text);
                lineOverflow = true;
            }
            count += c - '0';
        } else if (c == '/') {
            if (count & 7) {
                tell_user_error("Invalid EPD(misplaced '/'): %s", r.text);
                return nullptr;
            }
        } else if (is_blank(c)) {
            tell_user_error("Invalid EPD(there are %d squares): %s", count, r.text);
            return nullptr;
        } else if (PieceCode code = piece_code(c)) {
            r.p.board[count ^ 56] |= code;
            ++count;
        } else {
            tell_user_error("Invalid EPD(unknown char %c): %s", c, r.text);
            return nullptr;
        }
        ++t;
    }
    if (!is_blank(*t)) {
        tell_user_error("Invalid EPD(no blank after board): %s", r.text);
        return nullptr;
    }
    // A rank of more than eight squares has shifted every later square.
    return lineOverflow ? nullptr : t;
}

const char *read_side_to_move(const Reading &r, const char *t) {
    PlyRecord &rec = r.p.plyStack[0];
    t = skip_blanks(t);
    if (*t != 'w' && *t != 'b') {
        tell_user_error("Invalid EPD(side to move): %s", r.text);
        return nullptr;
    }
    rec.sideToMove = *t == 'b' ? BLACK : WHITE;
    ++t;
    if (!is_blank(*t)) {
        tell_user_error("Invalid EPD(no blank after side to move): %s", r.text);
        return nullptr;
    }
    return t;
}

// Needs the board: rights whose king or rook is away are dropped.
const char *read_castle_rights(const Reading &r, const char *t) {
    t = skip_blanks(t);
    uint32_t rights = 0;
    for (; *t && !is_blank(*t); ++t) {
        switch (*t) {
        case 'K': rights |= CASTLE_WHITE_SHORT; break;
        case 'Q': rights |= CASTLE_WHITE_LONG; break;
        case 'k': rights |= CASTLE_BLACK_SHORT; break;
        case 'q': rights |= CASTLE_BLACK_LONG; break;
        case '-': break;
        default:
            tell_user_error("Invalid EPD(unknown castle flag: '%c'): %s", *t, r.text);
            return nullptr;
        }
    }
    r.p.plyStack[0].castleRights = playable_castle_rights(r, rights);
    return t;
}

// Needs the board and the side to move: a square no pawn can just have
// passed is dropped.
const char *read_ep_square(const Reading &r, const char *t) {
    PlyRecord &rec = r.p.plyStack[0];
    t = skip_blanks(t);
    if (*t == '-')
        return t + 1;
    const char letter = *t;
    const int file = letter >= 'a' && letter <= 'h'   ? letter - 'a'
                     : letter >= 'A' && letter <= 'H' ? letter - 'A'
                                                      : -1;
    const int rank = file >= 0 && t[1] >= '1' && t[1] <= '8' ? t[1] - '1' : -1;
    const Square ep = rank * 8 + file;
    // The square may end the text: a four-field FEN, or an EPD line
    // without operations.
    if (file < 0 || rank < 0 || ep < 16 || ep > 47 || !(is_blank(t[2]) || t[2] == '\0')) {
        tell_user_error("Invalid EPD(en_passant: %c): %s", letter ? letter : ' ', r.text);
        return nullptr;
    }
    rec.epSquare = playable_ep_square(r, ep, int(rec.sideToMove));
    return t + 2;
}

// Reads one "am"/"bm" list of SAN moves into `list` (0-terminated). A move
// that is no legal move of the position ends the list; the first such move
// of the line is kept, with its operation, for the caller to name once.
const char *read_move_list(const char *t, const char *operation,
                           std::array<Move, EPD_MOVE_LIST_SIZE> &list) {
    int count = 0;
    for (;;) {
        t = skip_blanks(t);
        const char *word = t;
        const Move m = parse_san_quietly(&t);
        if (!m) {
            std::size_t length = 0;
            while (word[length] && !is_blank(word[length]) && word[length] != ';')
                ++length;
            if (length > 0 && epdText.unreadableEpdMove[0] == '\0')
                std::snprintf(epdText.unreadableEpdMove.data(), epdText.unreadableEpdMove.size(),
                              "%s %.*s", operation, int(length), word);
            break;
        }
        if (count == EPD_MOVE_LIST_SIZE - 1) {
            tell_user_error("Too many moves in an EPD move list; the rest is ignored: %s",
                            epdText.epdBuffer);
            break;
        }
        list[count++] = m;
        while (*t && !is_blank(*t) && *t != ';')
            ++t;
        t = skip_blanks(t);
    }
    list[count] = 0;
    return t;
}

void read_operations(const char *t) {
    epdText.bestMoves.fill(0);
    epdText.avoidMoves.fill(0);
    epdText.unreadableEpdMove[0] = '\0';
    for (;;) {
        t = skip_blanks(t);
        if (!*t)
            break;
        const bool am = t[0] == 'a' && t[1] == 'm';
        const bool bm = t[0] == 'b' && t[1] == 'm';
        if (am || bm) {
            const char *list = t[2] ? t + 3 : t + 2;
            t = read_move_list(list, am ? "am" : "bm", am ? epdText.avoidMoves : epdText.bestMoves);
        }
        while (*t && *t != ';')
            ++t;
        if (*t == ';')
            ++t;
    }
}

uint32_t units_of(PieceType type) {
    switch (type) {
    case PAWN: return 1;
    case KNIGHT: return 3;
    case BISHOP: return 3;
    case ROOK: return 5;
    case QUEEN: return 9;
    case KING: return 30;
    default: return 0;
    }
}

// Enemy kinds cheaper than `type`, as a mask over piece types.
uint32_t cheaper_kinds(PieceType type) {
    // Knight and bishop are worth 3 units each, so neither is in the other's mask. A pawn has
    // nothing cheaper and gets 0.
    constexpr uint32_t P = 1u << PAWN, N = 1u << KNIGHT, B = 1u << BISHOP, R = 1u << ROOK,
                       Q = 1u << QUEEN;
    switch (type) {
    case KNIGHT:
    case BISHOP: return P;
    case ROOK: return P | N | B;
    case QUEEN: return P | N | B | R;
    case KING: return P | N | B | R | Q;
    default: return 0;
    }
}

void fill_piece_values(Position &p) {
    p.pieceUnits.fill(0);
    p.cheaperAttackers.fill(0);
    for (int i = 0; i < 32; ++i) {
        const uint32_t sq = p.pieceSquare[i];
        if (sq >= NO_SQUARE)
            continue;
        const PieceType type = p.board[sq] & SQ_TYPE;
        p.pieceUnits[i] = int32_t(units_of(type));
        const uint32_t kinds = cheaper_kinds(type);
        const int enemy = i < 16 ? 16 : 0;
        uint32_t mask = 0;
        for (int j = enemy; j < enemy + 16; ++j) {
            const uint32_t esq = p.pieceSquare[j];
            if (esq < NO_SQUARE && (kinds >> (p.board[esq] & SQ_TYPE)) & 1)
                mask |= 1u << j;
        }
        p.cheaperAttackers[i] = mask;
    }
}

}  // namespace

int validate_and_derive(Position &p, const char *text) {
    PlyRecord &rec = p.plyStack[0];
    p.ply = 0;
    p.searchPly = 0;
    p.plyStack[0].moveListStart = 0;
    p.plyStack[1].moveListStart = 0;
    p.pieceSquare.fill(NO_SQUARE);
    p.pieceCount = {0, 0};
    p.pieceSet.fill(0);
    for (SquareWord &w : p.board)
        w &= ~(SQ_PIECE & ~SQ_CODE);  // forget old indexes

    HashKey hash = baseKey ^ (rec.sideToMove ? SIDE_TO_MOVE_KEY : 0);
    HashKey pawnKey = baseKey;
    bool tooMany = false;
    auto hand_out = [&](Square s) {
        const SquareWord w = p.board[s];
        const int colour = colour_of(w);
        if (p.pieceCount[colour] >= 16) {
            tell_user_error("There are more than 16 %s pieces.", colour ? "black" : "white");
            tooMany = true;
            return;
        }
        const uint32_t index = uint32_t(p.pieceCount[colour]++ + colour * 16);
        const PieceKey key = w & SQ_KEY;
        p.board[s] = (w & ~(31u << SQ_INDEX_SHIFT)) | (index << SQ_INDEX_SHIFT);
        p.pieceSet[key] |= 1u << index;
        p.pieceSquare[index] = uint32_t(s);
        hash ^= pieceKeys[key][s];
        if ((w & SQ_TYPE) == PAWN)
            pawnKey ^= pieceKeys[((index >> 1) & 8) | (index & 7)][s];
    };

    bool kingsOk = true, pawnsOnEdge = false;
    for (Square s = 0; s < 64; ++s)
        if ((p.board[s] & SQ_OCCUPIED) && (p.board[s] & SQ_TYPE) == KING)
            hand_out(s);
    if (p.pieceCount[0] != 1 || p.pieceCount[1] != 1) {
        tell_user_error("There must be a king of each color.");
        kingsOk = false;
    }
    for (Square s = 0; s < 64; ++s) {
        if ((p.board[s] & SQ_OCCUPIED) && (p.board[s] & SQ_TYPE) == PAWN) {
            pawnsOnEdge |= rank_of(s) == 0 || rank_of(s) == 7;
            hand_out(s);
        }
    }
    if (p.pieceCount[0] > 9 || p.pieceCount[1] > 9)
        tell_user_error("There may be at most 8 pawns per color.");
    for (Square s = 0; s < 64; ++s) {
        const SquareWord w = p.board[s];
        if ((w & SQ_OCCUPIED) && (w & SQ_TYPE) != PAWN && (w & SQ_TYPE) != KING)
            hand_out(s);
    }
    if (pawnsOnEdge)
        tell_user_error("Invalid EPD(pawn on the first or last rank): %s", text);
    if (!kingsOk || tooMany || pawnsOnEdge)
        return -1;

    rec.hashKey = hash;
    rec.pawnKey = pawnKey;
    p.diagSliders =
        p.pieceSet[W_BISHOP] | p.pieceSet[W_QUEEN] | p.pieceSet[B_BISHOP] | p.pieceSet[B_QUEEN];
    p.orthoSliders =
        p.pieceSet[W_ROOK] | p.pieceSet[W_QUEEN] | p.pieceSet[B_ROOK] | p.pieceSet[B_QUEEN];

    build_attack_map(p);
    const uint32_t whiteKingAttackers = rec.attacks[p.pieceSquare[0]] & BLACK_HALF;
    const uint32_t blackKingAttackers = rec.attacks[p.pieceSquare[16]] & WHITE_HALF;
    rec.checkers = rec.sideToMove == BLACK ? blackKingAttackers : whiteKingAttackers;
    if (rec.sideToMove == BLACK ? whiteKingAttackers : blackKingAttackers) {
        tell_user_error("Invalid EPD(the side not to move is in check): %s", text);
        return -1;
    }
    fill_piece_values(p);
    rec.probeResult = ZTV_NO_TABLE;
    return 0;
}

// Reads the sixth field of a FEN, the full-move number, and gives 1 when a counter is missing,
// malformed or the number is below 1. A text ending in "- 0 12" gives 12; "bm e4;" in place of the
// counters gives 1.
int fen_move_number(const char *text) {
    constexpr int kFieldsBeforeCounters = 4;
    constexpr long kLargestMoveNumber = 100000;
    const char *t = text;
    auto next_field = [&t]() {
        t = skip_blanks(t);
        const char *start = t;
        while (*t && !is_blank(*t))
            ++t;
        return std::string_view(start, std::size_t(t - start));
    };
    auto whole_number = [](std::string_view field, long &value) {
        // At most nine digits are taken, so the value fits even a 32-bit long.
        if (field.empty() || field.size() > 9)
            return false;
        value = 0;
        for (const char c : field) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    for (int i = 0; i < kFieldsBeforeCounters; ++i)
        if (next_field().empty())
            return 1;
    long halfMoves = 0, fullMoves = 0;
    if (!whole_number(next_field(), halfMoves) || !whole_number(next_field(), fullMoves) ||
        fullMoves < 1)
        return 1;
    return int(std::min(fullMoves, kLargestMoveNumber));
}

int setup_position(const char *text) {
    char accepted[EPD_BUFFER_SIZE];
    std::strncpy(accepted, text, EPD_BUFFER_SIZE - 1);
    accepted[EPD_BUFFER_SIZE - 1] = 0;

    Position parsed{};
    parsed.board = emptySquareWord;
    const Reading reading{accepted, parsed};
    const char *t = read_board_field(reading, accepted);
    if (t)
        t = read_side_to_move(reading, t);
    if (t)
        t = read_castle_rights(reading, t);
    if (t)
        t = read_ep_square(reading, t);
    if (!t || validate_and_derive(parsed, accepted) < 0)
        return 1;

    position = parsed;
    std::memcpy(epdText.epdBuffer, accepted, EPD_BUFFER_SIZE);
    // What depends on the whole position: the piece-square tables (by the
    // game phase and the kings' squares) and the databases' answer.
    build_piece_square_table(position);
    probeEndgame(position, endgameProbeMemory, 0);
    read_operations(t);
    return 0;
}

int setup_from_epd() {
    char text[EPD_BUFFER_SIZE];
    std::memcpy(text, epdText.epdBuffer, EPD_BUFFER_SIZE);
    text[EPD_BUFFER_SIZE - 1] = 0;
    return setup_position(text);
}

int new_root() {
    Position &p = position;
    GameHistory &h = gameHistory;
    for (int i = 0; i < p.searchPly; ++i) {
        if (h.gameLength >= GAME_HISTORY_SIZE) {
            log_line("Game history full: ply %d not recorded", h.gameLength + 1);
            continue;
        }
        h.gameMoves[h.gameLength] = p.plyStack[i + 1].move;
        h.gameHashes[h.gameLength] = p.plyStack[i].hashKey;
        if (p.plyStack[i + 1].fiftyCounter == 0)
            h.lastIrreversible = h.gameLength;
        h.gameLength += 1;
    }

    build_piece_square_table(p);
    p.searchPly = 0;
    if (p.ply != 0) {
        p.plyStack[0] = p.plyStack[p.ply];
        p.ply = 0;
        p.plyStack[0].moveListStart = 0;
        p.plyStack[1].moveListStart = 0;
    }

    gameRoot.rootSide = int32_t(p.plyStack[0].sideToMove);
    gameRoot.rootProbe = probeEndgame(p, endgameProbeMemory, 0);
    const bool pondering = rootHooks.enginePondering && rootHooks.enginePondering();
    list_legal_moves(p, 1, pondering ? nullptr : gameRoot.legalMoves.data());
    if (rootHooks.searchNewRoot)
        rootHooks.searchNewRoot();
    return 0;
}

std::string current_fen() {
    const PlyRecord &record = current_record(position);
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const SquareWord word = position.board[rank * 8 + file];
            if (!(word & SQ_OCCUPIED)) {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty);
            empty = 0;
            fen += piece_letter(word & SQ_KEY);
        }
        if (empty)
            fen += char('0' + empty);
        if (rank)
            fen += '/';
    }
    fen += record.sideToMove == WHITE ? " w " : " b ";
    const uint32_t rights = record.castleRights;
    std::string castling;
    if (rights & CASTLE_WHITE_SHORT)
        castling += 'K';
    if (rights & CASTLE_WHITE_LONG)
        castling += 'Q';
    if (rights & CASTLE_BLACK_SHORT)
        castling += 'k';
    if (rights & CASTLE_BLACK_LONG)
        castling += 'q';
    fen += castling.empty() ? "-" : castling;
    if (record.epSquare != 0) {
        fen += ' ';
        fen += char('a' + file_of(Square(record.epSquare)));
        fen += char('1' + rank_of(Square(record.epSquare)));
    } else {
        fen += " -";
    }
    return fen + " " + std::to_string(record.fiftyCounter) + " 1";
}

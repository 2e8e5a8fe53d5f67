#include "positions.h"

#include <array>
#include <cctype>
#include <sstream>

#include "board/init.h"
#include "board/legal.h"
#include "board/notation.h"
#include "board/position.h"

void init_board_once() {
    static bool done = false;
    if (!done)
        init_keys_and_tables();
    done = true;
}

std::string mirror_fen(const std::string &fen) {
    std::istringstream in(fen);
    std::string board, side, castle = "-", ep = "-", rest;
    in >> board >> side >> castle >> ep;
    std::getline(in, rest);
    std::vector<std::string> ranks;
    std::string rank;
    for (char c : board) {
        if (c == '/') {
            ranks.push_back(rank);
            rank.clear();
        } else {
            rank += char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c)
                                                                     : std::toupper(c));
        }
    }
    ranks.push_back(rank);
    std::string out;
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it)
        out += (out.empty() ? "" : "/") + *it;
    std::string rights;
    // A right is given when its swapped letter was present, in the fixed order KQkq: Kq becomes
    // Qk.
    for (char c : std::string("KQkq")) {
        char from =
            char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        if (castle.find(from) != std::string::npos)
            rights += c;
    }
    if (rights.empty())
        rights.push_back('-');
    // e3 becomes e6: '1' + ('8' - '3'). The length test leaves "-" alone.
    if (ep.size() == 2)
        ep[1] = char('1' + ('8' - ep[1]));
    out += side == "w" ? " b " : " w ";
    out += rights;
    out += ' ';
    out += ep;
    out += rest;  // clocks, when given
    return out;
}

std::vector<Move> legal_moves() {
    std::array<Move, MAX_ROOT_MOVES> buffer;
    list_legal_moves(position, 0, buffer.data());
    std::vector<Move> moves;
    for (int i = 0; buffer[i]; ++i)
        moves.push_back(buffer[i]);
    return moves;
}

std::string coordinates(Move m) {
    std::string s;
    s += char('a' + file_of(move_from(m)));
    s += char('1' + rank_of(move_from(m)));
    s += char('a' + file_of(move_to(m)));
    s += char('1' + rank_of(move_to(m)));
    // The code less 1 picks the letter: 2, 5, 6 and 7 give n, r, b and q.
    if (move_promotion(m))
        s += " nk rbq"[move_promotion(m) - 1];
    return s;
}

Move find_move(const std::string &text) {
    for (Move m : legal_moves())
        if (coordinates(m) == text)
            return m;
    // 0 also ends the move list, so no listed move equals it.
    return 0;
}

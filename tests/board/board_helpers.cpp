#include "board_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "board/init.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"

void init_board_once() {
    static bool done = false;
    if (!done)
        init_keys_and_tables();
    done = true;
}

void setup_or_fail(const std::string &fen) {
    init_board_once();
    ASSERT_EQ(setup_position(fen.c_str()), 0) << fen;
}

SetupOutcome setup_captured(const std::string &text) {
    init_board_once();
    testing::internal::CaptureStdout();
    int result = setup_position(text.c_str());
    return {result, testing::internal::GetCapturedStdout()};
}

std::string mirror_fen(const std::string &fen) {
    std::istringstream in(fen);
    std::string board, side, castle, ep;
    in >> board >> side >> castle >> ep;
    std::vector<std::string> ranks;
    std::stringstream rs(board);
    for (std::string r; std::getline(rs, r, '/');)
        ranks.push_back(r);
    std::reverse(ranks.begin(), ranks.end());
    std::string out;
    for (size_t i = 0; i < ranks.size(); ++i) {
        if (i)
            out += '/';
        for (char c : ranks[i])
            out += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                               : char(std::toupper(c));
    }
    out += side == "w" ? " b " : " w ";
    std::string c2;
    for (char c : castle) {
        if (c == '-')
            c2 += c;
        else
            c2 += std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                              : char(std::toupper(c));
    }
    std::sort(c2.begin(), c2.end(), [](char a, char b) {
        auto rank = [](char x) { return std::string("KQkq-").find(x); };
        return rank(a) < rank(b);
    });
    out += c2 + " ";
    if (ep == "-")
        out += ep;
    else
        out += std::string(1, ep[0]) + char('1' + ('8' - ep[1]));
    return out + " 0 1";
}

std::vector<Move> legal_moves() {
    std::array<Move, MAX_ROOT_MOVES> list;
    list_legal_moves(0, list.data());
    std::vector<Move> moves;
    for (int n = 0; list[n]; ++n)
        moves.push_back(list[n]);
    return moves;
}

std::string coordinates(Move m) {
    std::string s;
    s += char('a' + file_of(move_from(m)));
    s += char('1' + rank_of(move_from(m)));
    s += char('a' + file_of(move_to(m)));
    s += char('1' + rank_of(move_to(m)));
    if (move_promotion(m))
        s += " nk rbq"[move_promotion(m) - 1];
    return s;
}

Move find_move(const std::string &text) {
    for (Move m : legal_moves())
        if (coordinates(m) == text)
            return m;
    return 0;
}

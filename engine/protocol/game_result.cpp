#include "protocol/game_result.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>

#include "board/endgame_probe.h"
#include "board/legal.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "core/settings.h"
#include "protocol/game_flow.h"

namespace {

// The part of a position an arbiter compares beyond the piece placement and
// the side to move: castling rights and an en-passant capture that a pawn
// of the side to move could make.
struct ClaimState {
    uint32_t castleRights;
    Square epSquare;  // NO_SQUARE when no pawn can capture en passant
};

bool operator==(const ClaimState &a, const ClaimState &b) {
    return a.castleRights == b.castleRights && a.epSquare == b.epSquare;
}

uint64_t pawn_squares(int side) {
    uint64_t bb = 0;
    for (uint32_t set = position.pieceSet[side ? B_PAWN : W_PAWN]; set; set &= set - 1)
        bb |= uint64_t(1) << position.pieceSquare[std::countr_zero(set)];
    return bb;
}

// Pawns do not move between the positions that can repeat one another, so
// the current pawns decide whether an old en-passant square was usable.
Square usable_ep(Square ep, int sideToMove) {
    if (ep <= 0 || ep >= 64)
        return NO_SQUARE;
    return (pawnAttackers[sideToMove][ep] & pawn_squares(sideToMove)) ? ep : NO_SQUARE;
}

// Castling rights and en-passant square written in the game's start text;
// `playable` keeps only the rights whose king and rook stand at home.
bool start_state(uint32_t &rights, uint32_t &playable, Square &ep) {
    const char *s = epdText.epdBuffer;
    auto skip_blanks = [&] {
        while (*s == ' ' || *s == '\t')
            ++s;
    };
    auto skip_word = [&] {
        while (*s && *s != ' ' && *s != '\t')
            ++s;
    };
    skip_blanks();
    std::array<char, 64> board{};
    for (int n = 0; *s && *s != ' ' && *s != '\t'; ++s) {
        if (*s == '/')
            continue;
        if (*s >= '1' && *s <= '8') {
            n += *s - '0';
        } else if (n < 64) {
            board[n++ ^ 56] = *s;
        }
    }
    skip_blanks();
    skip_word();  // side to move
    skip_blanks();
    rights = 0;
    for (; *s && *s != ' ' && *s != '\t'; ++s) {
        switch (*s) {
        case 'K': rights |= CASTLE_WHITE_SHORT; break;
        case 'Q': rights |= CASTLE_WHITE_LONG; break;
        case 'k': rights |= CASTLE_BLACK_SHORT; break;
        case 'q': rights |= CASTLE_BLACK_LONG; break;
        case '-': break;
        default: return false;
        }
    }
    playable = rights;
    if (board[4] != 'K' || board[7] != 'R')
        playable &= ~CASTLE_WHITE_SHORT;
    if (board[4] != 'K' || board[0] != 'R')
        playable &= ~CASTLE_WHITE_LONG;
    if (board[60] != 'k' || board[63] != 'r')
        playable &= ~CASTLE_BLACK_SHORT;
    if (board[60] != 'k' || board[56] != 'r')
        playable &= ~CASTLE_BLACK_LONG;
    skip_blanks();
    ep = NO_SQUARE;
    const int file = std::tolower(static_cast<unsigned char>(s[0])) - 'a';
    if (file >= 0 && file < 8 && s[1] >= '1' && s[1] <= '8')
        ep = Square((s[1] - '1') * 8 + file);
    return true;
}

// Whether the current position stands twice already among the game's
// earlier positions that are still reachable (those after the last capture
// or pawn move), castling rights and en passant included.
bool repeated_twice_in_game(const PlyRecord &now) {
    const GameHistory &h = gameHistory;
    const int length = std::min<int>(h.gameLength, GAME_HISTORY_SIZE);
    if (length <= 0)
        return false;

    // The rights of every earlier position, replayed from the start text; a
    // history that does not lead to the root's rights is not trusted.
    uint32_t written, playable;
    Square startEp;
    if (!start_state(written, playable, startEp))
        return false;
    std::array<ClaimState, GAME_HISTORY_SIZE + 1> states;
    const int startSide = int(position.plyStack[0].sideToMove) ^ (length & 1);
    auto replay = [&](uint32_t rights) {
        states[0] = {rights & CASTLE_ALL, usable_ep(startEp, startSide)};
        for (int j = 0; j < length; ++j) {
            const Move m = h.gameMoves[j];
            rights &= emptySquareWord[move_from(m)] & emptySquareWord[move_to(m)] & CASTLE_ALL;
            const Square ep = (m & MOVE_DOUBLE_STEP) ? (move_from(m) + move_to(m)) / 2 : NO_SQUARE;
            states[j + 1] = {rights, usable_ep(ep, startSide ^ ((j + 1) & 1))};
        }
        return states[length].castleRights == (position.plyStack[0].castleRights & CASTLE_ALL);
    };
    if (!replay(playable) && !replay(written))
        return false;

    const ClaimState current{now.castleRights & CASTLE_ALL,
                             usable_ep(Square(now.epSquare), int(now.sideToMove))};
    // Only positions since the last capture or pawn move can come back; the
    // fifty-move counter says how many plies that is.
    const int oldest = std::max(0, length - (now.fiftyCounter - position.ply));
    int seen = 0;
    for (int j = length - 1; j >= oldest; --j) {
        if (h.gameHashes[j] == now.hashKey && states[j] == current && ++seen == 2)
            return true;
    }
    return false;
}

int count_legal_moves() { return list_legal_moves(position, 0, nullptr); }

}  // namespace

const char *gameResult() {
    const PlyRecord &now = current_record(position);
    // The root list may have been thinned by the endgame databases; only a
    // position without any legal move is mate or stalemate.
    if (gameRoot.keptRootMoveCount == 0 && count_legal_moves() == 0) {
        if (now.checkers == 0)
            return "1/2-1/2 {Stalemate}";
        return now.sideToMove ? "1-0 {White mates}" : "0-1 {Black mates}";
    }
    if (settings.claimDraws <= 0)
        return nullptr;

    const bool pawns = position.pieceSet[W_PAWN] | position.pieceSet[B_PAWN];
    if (!pawns && white_units(now.material) + black_units(now.material) <= 3)
        return "1/2-1/2 {Draw by insufficient material}";
    if (now.fiftyCounter > 100)
        return "1/2-1/2 {Draw by 50 move rule}";

    bool repeatedInSearch = false;
    for (int i = position.ply - 1; i >= 0; --i) {
        if (position.plyStack[i].hashKey == now.hashKey) {
            repeatedInSearch = true;
            break;
        }
        if (position.plyStack[i].move & MOVE_TACTICAL)
            break;
    }
    if (!repeatedInSearch && repeated_twice_in_game(now))
        return "1/2-1/2 {Draw by repetition}";

    if (settings.claimDraws >= 2) {
        const int result = probeEndgame(position, endgameProbeMemory, 0);
        if (result == ZTV_DRAW && gameFlow.drawAcceptable && now.fiftyCounter > 1 &&
            (!pawns || now.fiftyCounter > 20))
            return "1/2-1/2 {VM claims known draw}";
    }
    return nullptr;
}

#include "protocol/uci_output.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "core/output.h"
#include "search/search_state.h"

namespace {

// A line of this many moves says all an interface shows; longer ones are
// cut, which also keeps the info line well inside the output buffer.
constexpr int kLongestShownLine = 60;

char promotion_letter(PieceType type) {
    switch (type) {
    case KNIGHT: return 'n';
    case BISHOP: return 'b';
    case ROOK: return 'r';
    case QUEEN: return 'q';
    default: return 0;
    }
}

}  // namespace

int write_uci_move(char *text, Move move) {
    const Square from = move_from(move), to = move_to(move);
    if (from == to) {  // no move, or one of the search's marker words
        std::memcpy(text, "0000", 5);
        return 4;
    }
    int n = write_square(text, from);
    n += write_square(text + n, to);
    if (const char letter = promotion_letter(move_promotion(move)))
        text[n++] = letter;
    text[n] = '\0';
    return n;
}

int write_uci_score(char *text, std::size_t size, int score, bool lowerBound, bool upperBound) {
    const char *bound = lowerBound ? " lowerbound" : upperBound ? " upperbound" : "";
    if (is_mate_score(score))
        return std::snprintf(text, size, "mate %d%s", mate_in_moves(score), bound);
    // Rounded to the nearest centipawn, halves away from zero.
    const int scaled = score * kCentipawnsPerPawn;
    // Division truncates towards zero, so the half must carry the value's sign: -1 point gives
    // (-100 - 42) / 85 = -1, where adding 42 would give 0.
    const int half = kPointsPerPawn / 2;
    const int centipawns = (scaled >= 0 ? scaled + half : scaled - half) / kPointsPerPawn;
    return std::snprintf(text, size, "cp %d%s", centipawns, bound);
}

void send_search_info(const SearchInfo &info, const Move *line, int made) {
    char text[1024];
    char score[48];
    write_uci_score(score, sizeof score, info.score, info.lowerBound, info.upperBound);
    const double seconds = std::max(info.seconds, 0.0);
    const auto milliseconds = static_cast<unsigned long long>(seconds * 1000.0);
    const auto nps = static_cast<unsigned long long>(
        seconds > 0.0 ? static_cast<double>(info.nodes) / seconds : 0.0);
    int length = std::snprintf(
        text, sizeof text,
        "info depth %d seldepth %d score %s nodes %llu nps %llu time %llu hashfull %d tbhits %llu",
        info.depth, std::max(info.selDepth, info.depth), score,
        static_cast<unsigned long long>(info.nodes), nps, milliseconds, info.hashfull,
        static_cast<unsigned long long>(info.tbHits));

    int shown = 0;
    int ownMoves = 0;
    for (int k = 0; line && line[k] != 0 && shown < kLongestShownLine; ++k) {
        if (k >= made) {
            const Move legal = position.ply < kLeafPly - 2 ? find_legal_move(position, line[k]) : 0;
            if (legal == 0)
                break;
            make_move(position, legal);
            ++ownMoves;
        }
        char move[kUciMoveTextSize];
        write_uci_move(move, line[k]);
        length += std::snprintf(text + length, sizeof text - std::size_t(length), "%s%s",
                                shown == 0 ? " pv " : " ", move);
        ++shown;
    }
    while (ownMoves-- > 0)
        unmake_move(position);
    send_line("%s", text);
}

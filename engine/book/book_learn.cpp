#include "book/book_learn.h"

#include <algorithm>
#include <array>

#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "core/output.h"

namespace {

constexpr int kLearnPlies = 80;
constexpr int kPliesAfterSearch = 10;
// Halving keeps the 16-bit counters from overflowing and keeps their ratios.
constexpr uint16_t kCounterLimit = 32766;

void bump(uint16_t &counter) {
    if (counter < 0xFFFF)
        ++counter;
}

void add_result(BookEntry &entry, int result) {
    switch (result) {
    case 1: bump(entry.wins); break;
    case 0: bump(entry.draws); break;
    case -1: bump(entry.losses); break;
    default: log_line("invalid result in book_learn_result()"); break;
    }
    // A book file may carry counters at or beyond the limit already.
    while (entry.wins >= kCounterLimit || entry.draws >= kCounterLimit ||
           entry.losses >= kCounterLimit) {
        entry.wins >>= 1;
        entry.draws >>= 1;
        entry.losses >>= 1;
    }
}

}  // namespace

void book_learn_result(int engineSide, int result, std::span<const int32_t> nodeHistory,
                       std::span<const uint8_t> engineMoves) {
    const int length = gameHistory.gameLength;
    const int searched = std::min(length, kLearnPlies);
    int last = -1;
    for (int i = std::min<int>(searched, int(nodeHistory.size())) - 1; i >= 0; --i)
        if (nodeHistory[i] != 0) {
            last = i;
            break;
        }
    const int window = std::min({last + kPliesAfterSearch, length, kLearnPlies});

    // The replay below overwrites the game record, so keep the moves.
    std::array<Move, GAME_HISTORY_SIZE> moves;
    std::copy_n(gameHistory.gameMoves.begin(), length, moves.begin());

    if (setup_from_epd() != 0) {
        log_line("book learning skipped: the game's start position was rejected");
        return;
    }
    gameHistory.gameLength = 0;
    gameHistory.lastIrreversible = NO_IRREVERSIBLE_MOVE;
    const int firstMover = int(current_record(position).sideToMove);

    for (int k = 0; k < window; ++k)
        make_move(position, moves[k]);
    for (int k = window; k >= 1; --k) {
        const int mover = firstMover ^ ((k - 1) & 1);
        const bool chosenByEngine =
            engineMoves.empty() || (std::size_t(k - 1) < engineMoves.size() && engineMoves[k - 1]);
        if (mover == engineSide && chosenByEngine)
            if (BookEntry *entry = book_lookup(book_key()))
                add_result(*entry, result);
        unmake_move(position);
    }

    // Rebuild the game as it was. The ply stack holds the first 41 moves;
    // from then on each move is folded into the game history at once.
    for (int i = 0; i < length; ++i) {
        make_move(position, moves[i]);
        if (i > 40)
            new_root();
    }
    new_root();
}

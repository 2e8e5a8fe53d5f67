#pragma once
// Shared helpers of the book tests: engine start-up, positions reached by
// SAN lines, and a private working folder per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "core/settings.h"
#include "positions.h"

inline void start_engine() {
    static bool started = false;
    if (!started) {
        settings.logLevel = 0;
        init_board_once();
        started = true;
    }
    setup_position(START_POSITION_EPD);
    gameHistory.gameLength = 0;
    gameHistory.lastIrreversible = NO_IRREVERSIBLE_MOVE;
}

// Plays SAN moves on the global position; fails the test on a bad move.
inline std::vector<Move> play_line(std::initializer_list<const char *> line) {
    std::vector<Move> moves;
    for (const char *san : line) {
        const char *text = san;
        Move move = parse_san(&text);
        EXPECT_NE(move, 0u) << san;
        if (move == 0)
            break;
        make_move(position, move);
        moves.push_back(move);
    }
    return moves;
}

// Book key of the last move of a line from the start position; the
// position is set back to the start afterwards.
inline BookKey key_of_line(std::initializer_list<const char *> line) {
    setup_position(START_POSITION_EPD);
    play_line(line);
    BookKey key = book_key();
    setup_position(START_POSITION_EPD);
    return key;
}

inline BookEntry entry(BookKey key, uint32_t games, uint16_t w = 0, uint16_t d = 0,
                       uint16_t l = 0) {
    return BookEntry{key, games, w, d, l, 0};
}

inline std::vector<BookEntry> sorted(std::vector<BookEntry> entries) {
    std::sort(entries.begin(), entries.end(), entry_less);
    return entries;
}

// A fresh folder that is the working directory for the test's lifetime.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vmzbook.XXXXXX").string();
        path = mkdtemp(pattern.data());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TempDir() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    std::filesystem::path path;

private:
    std::filesystem::path previous;
};

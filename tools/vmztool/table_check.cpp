// table-check: replays finished games (PGN as xboard saves them, set-up
// positions included) and holds one player's moves against the endgame
// tables. Wherever that player moved in a position the tables know, the
// exact result after the move must be as good for the player as before
// it; a move that turns a win into a draw or loss, or a draw into a loss,
// is printed as spoilt. A game that reached a table win for the player and
// did not end as a win is printed as not converted.
//
// The last line: games read, table positions where the player moved,
// spoilt moves, and won table positions converted.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/endgame_probe.h"
#include "board/init.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"
#include "core/settings.h"
#include "morvexil.h"
#include "pgn_games.h"

namespace {

constexpr const char *kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A result code seen from one side: 2 won, 1 drawn, 0 lost; -1 unknown.
int rank_for(int code, int side) {
    if (code == ZTV_DRAW)
        return 1;
    if (code == ZTV_BLACK_WINS || code == ZTV_WHITE_WINS)
        return (code == ZTV_WHITE_WINS) == (side == WHITE) ? 2 : 0;
    return -1;
}

const char *rank_text(int rank) { return rank == 2 ? "win" : rank == 1 ? "draw" : "loss"; }

int usage() {
    std::fputs(
        "usage: vmztool table-check <games.pgn> --player NAME [--dir DIR]\n"
        "  NAME: the start of the White or Black tag of the player to check\n"
        "  DIR:  table folders (blank or ';' separated); default ZTV/\n",
        stderr);
    return 2;
}

}  // namespace

int run_table_check(int argc, char **argv) {
    const char *file = nullptr, *player = nullptr, *dir = "ZTV/";
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--player") && i + 1 < argc)
            player = argv[++i];
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = argv[++i];
        else if (!file && std::strncmp(argv[i], "--", 2) != 0)
            file = argv[i];
        else
            return usage();
    }
    if (!file || !player || !*player)
        return usage();
    std::vector<PgnGame> games;
    if (!read_game_file("table-check", file, games))
        return 1;

    settings.logLevel = 0;
    init_keys_and_tables();
    char dirList[kZtvDirectorySize];
    std::snprintf(dirList, sizeof dirList, "%s", dir);
    ztvMaxPieces = initializeZtv(dirList, 0, 16, 0);
    if (ztvMaxPieces == 0) {
        std::fprintf(stderr, "vmztool table-check: no endgame tables found in \"%s\"\n", dirList);
        return 1;
    }

    const std::size_t nameLength = std::strlen(player);
    long checked = 0, spoilt = 0, wonGames = 0, converted = 0, unreadable = 0, gamesRead = 0;
    for (std::size_t g = 0; g < games.size(); ++g) {
        const PgnGame &game = games[g];
        int side = -1;
        if (game.white.compare(0, nameLength, player) == 0)
            side = WHITE;
        else if (game.black.compare(0, nameLength, player) == 0)
            side = BLACK;
        if (side < 0)
            continue;
        ++gamesRead;
        if (setup_position(game.fen.empty() ? kStartFen : game.fen.c_str()) != 0) {
            std::printf("game %zu: the start position was rejected\n", g + 1);
            ++unreadable;
            continue;
        }
        new_root();
        bool reachedWin = false;
        for (std::size_t m = 0; m < game.moves.size(); ++m) {
            const int mover = int(current_record(position).sideToMove);
            const int before = rank_for(gameRoot.rootProbe, mover);
            char fen[ZTV_EPD_BUFFER_SIZE] = "";
            if (before >= 0 && mover == side) {
                ProbeLists lists;
                build_probe_lists(position, lists);
                sprintEPD(fen, lists.pieces.data(), lists.squares.data(), lists.epSquare,
                          lists.blackToMove);
            }
            const char *text = game.moves[m].c_str();
            const Move move = parse_san(&text);
            if (move == 0 || move == NULL_MOVE || move == NONE_MOVE) {
                std::printf("game %zu: move %zu \"%s\" cannot be read; rest of the game skipped\n",
                            g + 1, m + 1, game.moves[m].c_str());
                ++unreadable;
                break;
            }
            make_move(position, move);
            new_root();
            if (mover != side || before < 0)
                continue;
            ++checked;
            reachedWin = reachedWin || before == 2;
            const int after = rank_for(gameRoot.rootProbe, mover);
            if (after >= 0 && after < before) {
                ++spoilt;
                std::printf(
                    "game %zu (%s - %s): %s spoilt a %s into a %s with %s at ply %zu (canonical "
                    "form %s)\n",
                    g + 1, game.white.c_str(), game.black.c_str(), player, rank_text(before),
                    rank_text(after), game.moves[m].c_str(), m + 1, fen);
            }
        }
        if (reachedWin) {
            ++wonGames;
            const bool won = side == WHITE ? game.result == "1-0" : game.result == "0-1";
            if (won)
                ++converted;
            else
                std::printf("game %zu (%s - %s): a table win for %s ended %s\n", g + 1,
                            game.white.c_str(), game.black.c_str(), player, game.result.c_str());
        }
    }
    std::printf(
        "%ld games of %s, %ld table positions where it moved, %ld spoilt, %ld of %ld table wins "
        "converted%s\n",
        gamesRead, player, checked, spoilt, converted, wonGames,
        unreadable ? " (some games could not be read)" : "");
    return spoilt == 0 && converted == wonGames && unreadable == 0 ? 0 : 1;
}

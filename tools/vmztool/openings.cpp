// openings: start lines for engine matches, taken from a PGN collection.
// Every game's first plies are replayed and the distinct lines printed in
// coordinate notation, one line a row, in the order of their first game;
// a match then plays each line twice, once with either colour.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/init.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"
#include "core/settings.h"
#include "pgn_games.h"

namespace {

constexpr const char *kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int usage() {
    std::fputs("usage: vmztool openings <games.pgn> <plies> [count]\n", stderr);
    return 2;
}

}  // namespace

int run_openings(int argc, char **argv) {
    long plies = 0, count = 1000000;
    if (argc < 2 || argc > 3 || !parse_int_argument(argv[1], 1, 200, plies) ||
        (argc == 3 && !parse_int_argument(argv[2], 1, 1000000, count)))
        return usage();
    std::vector<PgnGame> games;
    if (!read_game_file("openings", argv[0], games))
        return 1;
    settings.logLevel = 0;
    init_keys_and_tables();

    std::set<std::string> seen;
    long printed = 0;
    for (const PgnGame &game : games) {
        if (printed >= count)
            break;
        if (!game.fen.empty() || long(game.moves.size()) <= plies)
            continue;  // set-up positions and games too short to leave a middlegame
        if (setup_position(kStartFen) != 0)
            return 1;
        new_root();
        std::string line;
        bool readable = true;
        for (long m = 0; m < plies && readable; ++m) {
            const char *text = game.moves[m].c_str();
            const Move move = parse_san(&text);
            if (move == 0 || move == NULL_MOVE || move == NONE_MOVE) {
                readable = false;
                break;
            }
            char coordinates[MOVE_TEXT_SIZE];
            sprint_move_string(coordinates, move);
            line += (line.empty() ? "" : " ") + std::string(coordinates);
            make_move(position, move);
            new_root();
        }
        if (readable && seen.insert(line).second) {
            std::printf("%s\n", line.c_str());
            ++printed;
        }
    }
    return 0;
}

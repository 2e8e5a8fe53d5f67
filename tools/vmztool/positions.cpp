// positions: every position of a PGN collection after its first plies, as
// FEN with the game's result, for fitting the evaluation. Moves may be SAN
// or coordinates (the match scripts write coordinates). A game whose move
// cannot be read contributes the positions before it.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/init.h"
#include "board/legal.h"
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
    std::fputs("usage: vmztool positions <games.pgn> <plies skipped> <out.txt>\n", stderr);
    return 2;
}

// The game's result from White's side: 1, 0.5 or 0; negative when unknown.
double white_score(const std::string &result) {
    if (result == "1-0")
        return 1.0;
    if (result == "0-1")
        return 0.0;
    if (result == "1/2-1/2")
        return 0.5;
    return -1.0;
}

bool looks_like_coordinates(const std::string &word) {
    return word.size() >= 4 && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' &&
           word[1] <= '8' && word[2] >= 'a' && word[2] <= 'h' && word[3] >= '1' && word[3] <= '8';
}

// "e7e8q", "e7e8=Q" and "e7e8Q" name the same move.
std::string plain_coordinates(std::string text) {
    std::string plain;
    for (char c : text)
        if (c != '=')
            plain += char(std::tolower(static_cast<unsigned char>(c)));
    return plain;
}

Move read_move(const std::string &word) {
    if (looks_like_coordinates(word)) {
        Move legal[MAX_ROOT_MOVES];
        list_legal_moves(position, 0, legal);
        const std::string wanted = plain_coordinates(word);
        for (int i = 0; i < MAX_ROOT_MOVES && legal[i] != 0; ++i) {
            char coordinates[MOVE_TEXT_SIZE];
            sprint_move_string(coordinates, legal[i]);
            if (plain_coordinates(coordinates) == wanted)
                return legal[i];
        }
        return 0;
    }
    const char *text = word.c_str();
    const Move san = parse_san(&text);
    return san == NULL_MOVE || san == NONE_MOVE ? 0 : san;
}

}  // namespace

int run_positions(int argc, char **argv) {
    long skipped = 0;
    if (argc != 3 || !parse_int_argument(argv[1], 0, 1000, skipped))
        return usage();
    std::vector<PgnGame> games;
    if (!read_game_file("positions", argv[0], games))
        return 1;
    std::FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "vmztool positions: cannot write %s\n", argv[2]);
        return 1;
    }
    settings.logLevel = 0;
    init_keys_and_tables();

    long written = 0, unreadable = 0;
    for (const PgnGame &game : games) {
        const double result = white_score(game.result);
        if (result < 0)
            continue;
        if (setup_position(game.fen.empty() ? kStartFen : game.fen.c_str()) != 0)
            continue;
        new_root();
        for (std::size_t ply = 0; ply < game.moves.size(); ++ply) {
            const Move move = read_move(game.moves[ply]);
            if (move == 0) {
                ++unreadable;
                break;
            }
            make_move(position, move);
            new_root();
            if (long(ply) + 1 >= skipped)
                written += std::fprintf(out, "%s;%.1f\n", current_fen().c_str(), result) > 0;
        }
    }
    const bool failed = std::fclose(out) != 0;
    std::fprintf(stderr, "%zu games, %ld positions, %ld games cut at an unreadable move\n",
                 games.size(), written, unreadable);
    return failed ? 1 : 0;
}

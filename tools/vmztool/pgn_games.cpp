#include "pgn_games.h"

#include <cctype>
#include <cstring>

std::vector<PgnGame> read_games(std::FILE *file) {
    std::vector<PgnGame> games;
    PgnGame game;
    bool inMoves = false;
    int comment = 0, variation = 0;
    char line[4096];
    auto finish = [&] {
        // A game with neither moves nor a result is dropped, so an empty file gives an empty list.
        if (inMoves || !game.result.empty())
            games.push_back(game);
        game = PgnGame{};
        inMoves = false;
    };
    while (std::fgets(line, sizeof line, file)) {
        const char *p = line;
        if (comment == 0 && variation == 0 && *p == '[') {
            if (inMoves)
                finish();
            char key[64], value[1024];
            // The widths leave room for the terminating zero. An empty value matches only the key,
            // so the tag is ignored and its field stays empty.
            if (std::sscanf(p, "[%63s \"%1023[^\"]\"]", key, value) == 2) {
                if (!std::strcmp(key, "White"))
                    game.white = value;
                if (!std::strcmp(key, "Black"))
                    game.black = value;
                if (!std::strcmp(key, "Result"))
                    game.result = value;
                if (!std::strcmp(key, "FEN"))
                    game.fen = value;
            }
            continue;
        }
        while (*p) {
            const char c = *p;
            // Comments don't nest: a '{' in here is skipped like other text, and the first '}'
            // ends the comment.
            if (comment) {
                if (c == '}')
                    --comment;
                ++p;
                continue;
            }
            if (c == '{') {
                ++comment;
                ++p;
                continue;
            }
            if (c == '(') {
                ++variation;
                ++p;
                continue;
            }
            if (c == ')') {
                if (variation)
                    --variation;
                ++p;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++p;
                continue;
            }
            const char *start = p;
            while (*p && !std::isspace(static_cast<unsigned char>(*p)) && *p != '{' && *p != '(' &&
                   *p != ')')
                ++p;
            // The word has been stepped over already, so skipping it can't stall the loop.
            if (variation)
                continue;
            std::string word(start, p);
            inMoves = true;
            if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*")
                continue;
            if (word[0] == '$' || std::isdigit(static_cast<unsigned char>(word[0]))) {
                // "12." or "12..." or "12.e4"
                const std::size_t dots = word.find_last_of('.');
                // "12." and "12..." end in a dot and "$5" has none, so they are skipped; "12.e4"
                // leaves "e4".
                if (dots == std::string::npos || dots + 1 == word.size())
                    continue;
                word = word.substr(dots + 1);
            }
            game.moves.push_back(word);
        }
    }
    // The last game has no tag line after it to close it.
    finish();
    return games;
}

bool read_game_file(const char *command, const char *path, std::vector<PgnGame> &games) {
    std::FILE *in = std::fopen(path, "r");
    if (!in) {
        std::fprintf(stderr, "vmztool %s: cannot open %s\n", command, path);
        return false;
    }
    games = read_games(in);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        std::fprintf(stderr, "vmztool %s: cannot read %s\n", command, path);
    return !failed;
}

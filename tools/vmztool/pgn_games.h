#pragma once
// Games of a PGN file as the vmztool commands read them: the tags they use
// and the SAN moves of the main line.
#include <cstdio>
#include <string>
#include <vector>

struct PgnGame {
    std::string white, black, result, fen;
    std::vector<std::string> moves;
};

// Tags and SAN moves of every game; move numbers, comments, variations,
// NAGs and results are dropped.
std::vector<PgnGame> read_games(std::FILE *file);

// The games of the file at `path`; false, with "vmztool <command>: cannot
// open|read <path>" on standard error, when it cannot be opened or read to
// its end (a folder, a failing disk), so that no command takes such a file
// for an empty collection.
bool read_game_file(const char *command, const char *path, std::vector<PgnGame> &games);

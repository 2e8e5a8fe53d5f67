#pragma once
// Setting positions up inside GoogleTest cases.
#include <string>

// Sets a position up; fails the calling test when the text is rejected.
void setup_or_fail(const std::string &fen);

// Sets a position up as the root of a new game (empty game history, legal
// root moves listed); fails the calling test when the text is rejected.
void start_game_or_fail(const std::string &fen);

// Plays a move given in coordinates ("e2e4") as the game flow does: make
// it and re-root. Fails the calling test when it is not legal.
void play(const std::string &coordinates);

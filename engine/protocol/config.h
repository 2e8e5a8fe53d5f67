#pragma once

// Reads VMZ.cfg from the working directory into `settings`, reporting
// unusable lines, and fills in the default endgame directory when the file
// names none. Called once at start-up, before anything is sent.
void read_config();

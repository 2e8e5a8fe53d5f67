#pragma once
// The endgame tables are catalogued by the library once per run. Protocol
// mode opens them at start-up; the UCI front end started with --uci waits
// for the interface's first "isready" (or game command), so that its
// "ZTV Path" option can still choose the folders.

// Opens the tables of settings.ztvDirectory; calls after the first do nothing.
void open_endgame_tables();

bool endgame_tables_open();

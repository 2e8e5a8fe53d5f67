#pragma once
// The endgame tables are catalogued by the library once per run. Protocol
// mode opens them at start-up; the UCI front end started with --uci waits
// for the interface's first "isready" (or game command), so that its
// "ZTV Path" option can still choose the folders.

// Opens the tables of settings.ztvDirectory and logs every table the
// library left out, with the reason; calls after the first do nothing.
void open_endgame_tables();

// Logs the lines of the library's table report that name a file or table
// left out of the catalogue.
void log_dropped_tables(const char *summary);

bool endgame_tables_open();

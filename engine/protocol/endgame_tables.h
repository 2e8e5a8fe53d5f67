#pragma once
// The endgame tables are catalogued by the library once per run. Protocol
// mode opens them at start-up; the UCI front end started with --uci waits
// for the interface's first "isready" (or game command), so that its
// "ZTV Path" option can still choose the folders.

// Opens the tables of settings.ztvDirectory and tells the user of every
// table the library left out and every folder it used unchecked, with the
// reason; calls after the first do nothing.
void open_endgame_tables();

// Tells the user of the lines of the library's table report that name a
// file or table left out of the catalogue (tellusererror) or tables used
// without a checksum manifest (telluser), each line once in the run.
void report_table_notes(const char *summary);

bool endgame_tables_open();

// What became of a new list of table folders.
enum class TablePathChange {
    Unchanged,     // the same folders as before
    Taken,         // recorded, and catalogued when the tables were open already
    TooLong,       // longer than the folder setting holds: nothing changed
    Refused,       // tables of other folders are catalogued and stay for the run
    RefusedAgain,  // the same, for the folders refused last time
};

// Makes `directories` (one or more folders, blank or ';' separated) the
// tables' folders. The library keeps the first catalogue that found a table
// for the rest of the run; while none was found it catalogues again, so an
// interface may still point the engine at its tables.
TablePathChange change_endgame_directories(const char *directories);

#pragma once
// The settings an xboard interface may change. They are announced with
// "feature option=" lines (its engine-settings dialog shows them) and
// changed with "option NAME=VALUE"; "memory", "egtpath" and "cores" carry
// the interface's own settings. Every change applies at once and lasts for
// the rest of the run.

// The "feature option=" lines, with the values in force.
void send_xboard_options();

// "option NAME=VALUE". An unknown name or an unusable value is answered
// with an error line and changes nothing.
void apply_xboard_option(const char *argument);

// "memory N": the hash tables together may take N megabytes. The pawn hash
// and the endgame tables' cache keep their configured sizes; the
// transposition table gets the largest size that fits in the rest.
void apply_memory(const char *argument);

// "egtpath TYPE PATH": the folders of the ZTV tables ("egtpath ztv PATH");
// other types are not the engine's and are ignored.
void apply_egtpath(const char *argument);

// "cores N": the search uses N threads (1 to kMaxSearchThreads; during a
// search the change waits until it has ended).
void apply_cores(const char *argument);

// The transposition table the "memory" command gives out of `megabytes`
// after the pawn hash (pawnHashBytes) and the endgame cache (cacheMegabytes).
int hash_share_of_memory(int megabytes, unsigned long long pawnHashBytes, int cacheMegabytes);

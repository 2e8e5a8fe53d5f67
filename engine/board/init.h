#pragma once
// Start-up of the board subsystem: draws the Zobrist keys in their fixed
// order and builds the static tables. Call once, before any position is set
// up; calling it again is harmless (it restarts the generator first).
void init_keys_and_tables();

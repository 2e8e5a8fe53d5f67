#pragma once
// The board's link to the endgame-database adapter. Without tables
// (ztvMaxPieces = 0) nothing is ever asked and a position's result stays
// unknown (7); the adapter replaces probeEndgame's body.

// Largest number of men of any endgame table found at start-up; 0 = none.
extern int ztvMaxPieces;

// Probes the position of the current ply record unless its result is known
// or it has too many pieces; returns the record's probeResult afterwards.
int probeEndgame(int cacheOnly);

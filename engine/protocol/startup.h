#pragma once

// The largest number of men (kings included) of any endgame table the
// library found at start-up; 0 when there are none. Probes of positions
// with more men are never made.
extern int ztvMaxPieces;

// The engine's start-up sequence and the mode chosen by the arguments:
//   (none)                   xboard protocol on standard input and output
//   book <file.pgn>          opening-book generation
//   epd <file.epd> [limit]   EPD test suite
// Returns the process exit status.
int run_engine(int argc, char **argv);

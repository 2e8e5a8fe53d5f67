#pragma once

// The engine's start-up sequence and the mode chosen by the arguments:
//   (none)                   xboard protocol on standard input and output
//                            (or UCI when the first line is "uci")
//   --uci                    UCI protocol only
//   book <file.pgn>          opening-book generation
//   epd <file.epd> [limit]   EPD test suite
//   --help, --version        print and exit
// Returns the process exit status: 2 for a command line it cannot run (an
// unknown word, "book" or "epd" without a file, extra arguments), after
// the usage.
int run_engine(int argc, char **argv);

#pragma once
// The options the engine offers a UCI interface, and "setoption".
#include "protocol/uci_commands.h"

// UCI settings that have no home elsewhere. Hash, Ponder, Book File,
// ZTV Path and Claim Draws live where the xboard side keeps them (the
// transposition table, the engine state, the settings).
struct UciOptions {
    bool ownBook = true;       // play from the opening book
    bool analyseMode = false;  // UCI_AnalyseMode: no book moves, no learning
};

extern UciOptions uciOptions;

// The "option name ..." lines answering "uci", defaults as configured.
void send_uci_options();

// Applies one "setoption"; a name the engine does not know or a value it
// cannot use is answered with an "info string" and changes nothing.
void apply_uci_option(const OptionRequest &request);

// Hash sizes in megabytes: the table takes 2^e entries of 24 bytes, the
// largest that fits.
inline constexpr int kMinHashMegabytes = 1;
inline constexpr int kMaxHashMegabytes = 1536;
int hash_exponent_for_megabytes(int megabytes);

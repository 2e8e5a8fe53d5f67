#pragma once
// The options the engine offers a UCI interface, and "setoption".
#include <cstddef>
#include <string_view>

#include "protocol/uci_commands.h"

// UCI settings that have no home elsewhere. Hash, Ponder, Book File,
// ZTV Path, Claim Draws and Move Overhead live where the xboard side keeps
// them (the transposition table, the engine state, the settings).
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
inline constexpr std::size_t kMegabyte = std::size_t{1} << 20;
inline constexpr int kMinHashMegabytes = 1;
inline constexpr int kMaxHashMegabytes = 1536;
int hash_exponent_for_megabytes(int megabytes);

// The transposition table's size in whole megabytes (within the limits).
int hash_megabytes();

// Values both interfaces' option dialogs set, read and applied alike.
inline constexpr int kMaxClaimDraws = 2;

// A whole decimal number with nothing but blanks around it; values beyond
// the range of long are pinned to its ends.
bool read_whole_number(std::string_view text, long &value);
// Such a number clamped to [low, high], as a spin control would.
bool read_spin_value(std::string_view text, int low, int high, int &value);

// Reads the book `name` in place of the one in use; a book that cannot be
// read leaves the previous name and book in use and the user is told once,
// why and what is played from now.
void use_book_file(const char *name);

// Gives the transposition table the largest size that fits in `megabytes`
// (emptying it). When that much memory is not available the table is kept,
// the user is told (the message starts with `label`) and false returned.
bool set_hash_megabytes(int megabytes, const char *label);

#include "protocol/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/init.h"
#include "book/book.h"
#include "book/book_generate.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "eval/pawn_hash.h"
#include "protocol/commands.h"
#include "protocol/config.h"
#include "protocol/endgame_tables.h"
#include "protocol/input.h"
#include "protocol/new_game.h"
#include "protocol/uci.h"
#include "protocol/xboard_options.h"
#include "search/epd_suite.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/transposition_table.h"

namespace {

constexpr const char *kUciFlag = "--uci";

// Exit status of a command line the program cannot run.
constexpr int kUsageError = 2;

constexpr const char *kUsage =
    "usage: vellamordaine                      xboard protocol on standard input and output\n"
    "                                          (UCI when the first line is \"uci\")\n"
    "       vellamordaine --uci                UCI protocol\n"
    "       vellamordaine book <file.pgn>      build the opening book from a PGN file\n"
    "       vellamordaine epd <file.epd> [n<kilonodes>|t<seconds>|d<iterations>]\n"
    "                                          run an EPD test suite\n"
    "       vellamordaine --help | --version\n"
    "Settings are read from VMZ.cfg in the working directory; the log is VMZ.log.\n";

void send_opening_features() {
    send_line("Chess");
    send_line(
        "feature setboard=1 colors=0 analyze=1 sigint=0 usermove=1 ping=1 memory=1 smp=1 "
        "egt=\"ztv\" done=0");
    send_line("feature myname=\"%s\"", kEngineName);
}

// The answer to --help, --version or a batch mode without its file; -1 when
// the command line is one the program runs.
int answer_command_line(int argc, char **argv) {
    if (argc < 2)
        return -1;
    const char *word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(word, "--version") == 0) {
        std::printf("%s\n", kEngineName);
        return 0;
    }
    if (argc == 2 && std::strcmp(word, "book") == 0) {
        std::fprintf(stdout, "book: no PGN file given\n%s", kUsage);
        return kUsageError;
    }
    if (argc == 2 && std::strcmp(word, "epd") == 0) {
        std::fprintf(stdout, "epd: no EPD file given\n%s", kUsage);
        return kUsageError;
    }
    return -1;
}

void allocate_hash_tables() {
    if (!allocate_transposition_table(settings.hashEntries) ||
        !allocate_pawn_hash(settings.pawnHashEntries)) {
        tell_user_error("calloc failed");
        std::exit(1);
    }
}

int run_protocol_mode() {
    // Without a usable book the engine still plays; load_book said why.
    load_book();
    send_xboard_options();
    send_line("feature done=1");
    // Only protocol mode reads input during a search: a batch run's
    // standard input may end at any time and must not stop it.
    searchInputPoll = search_input_poll;
    searchControl.interfaceLines = true;
    install_termination_handler();
    if (command_loop() == LoopEnd::Uci)
        return uci_loop(true);
    return 0;
}

// With --uci nothing of the xboard protocol is sent; a missing book is no
// reason to stop (a UCI interface may well play from its own).
int run_uci_mode() {
    load_book();
    install_termination_handler();
    return uci_loop(false);
}

// File names on the command line may use either directory separator.
const char *native_file_name(char *argument) {
    use_native_separators(argument);
    return argument;
}

int run_book_generation(const char *pgnFile) { return generate_book(pgnFile); }

int run_test_suite(const char *epdFile) {
    run_epd_suite(epdFile);
    return 0;
}

}  // namespace

int run_engine(int argc, char **argv) {
    // Answered before anything is read or written, VMZ.log included.
    if (const int status = answer_command_line(argc, argv); status >= 0)
        return status;
    const bool uci = argc >= 2 && std::strcmp(argv[1], kUciFlag) == 0;
    if (uci)
        outputChannel.protocol = InterfaceProtocol::Uci;
    // The interface must see every reply at once, and the input poll must
    // find waiting lines in the pipe rather than in a stdio buffer. The
    // streams are switched before their first use (the configuration
    // reader may already write); every line is flushed anyway, so nothing
    // the interface sees changes.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    read_config();

    if (!uci)
        send_opening_features();

    init_keys_and_tables();
    allocate_hash_tables();

    // Under --uci the interface may still choose the tables' folders.
    if (!uci)
        open_endgame_tables();

    new_game();
    searchLimits.maxNodes = kStartupNodeLimit;

    if (uci)
        return run_uci_mode();
    if (argc >= 3 && std::strcmp(argv[1], "book") == 0)
        return run_book_generation(native_file_name(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "epd") == 0) {
        // The start-up node limit counts as a limit in force, so the default
        // word only applies when the argument removes every limit.
        parse_search_limit(argc >= 4 ? argv[3] : nullptr, "t1.0");
        return run_test_suite(native_file_name(argv[2]));
    }
    return run_protocol_mode();
}
